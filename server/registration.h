// Self-registration: the registry entries by which the component runtime
// finds the module for the class, clients turn a ProgID into the class, and
// the type library is found (the rows of server/class_entries.cpp).
//
// Entries go below a classes key: HKEY_CLASSES_ROOT for a machine-wide
// registration, HKEY_CURRENT_USER\Software\Classes for one user's. A
// registration that fails takes back what it wrote (see RegisterServerAt).
#pragma once

#include "platform/automation.h"

enum class RegistrationScope { Machine, User };

// The work of DllRegisterServer and DllUnregisterServer: machine-wide, for
// this module's own path.
HRESULT RegisterServerObjects();
HRESULT UnregisterServerObjects();
// The work of DllInstall: "user" (in any letter case) registers or
// unregisters for the current user; any other command line is E_INVALIDARG.
HRESULT InstallServerObjects(BOOL install, const WCHAR* commandLine);

// This module's full path as GetModuleFileNameW answers it. A path that
// does not fit in MAX_PATH characters is refused, not cut: registering a cut
// path would point the class at a file that is not there.
HRESULT ServerModulePath(WCHAR (&path)[MAX_PATH]);

// Registers the object table's classes and the type library for the module
// file at `modulePath` (the module's own path everywhere but in tests).
// Nothing is written when the path is empty or not shorter than MAX_PATH, or
// when no type library can be loaded from it. When a write fails, or the
// type library cannot be registered, every key this call created is deleted
// and every value it changed in a key that was already there gets its old
// contents back; the class keys it replaces stay removed, so a failure
// leaves no class entry at all (a class also registered for a 16-bit server
// keeps its key, whose in-process server entry alone is replaced). Answers SELFREG_E_CLASS when a class's
// entries could not be written, the platform's failure when the type
// library could not be registered machine-wide, SELFREG_E_TYPELIB when its
// per-user entries could not be written.
HRESULT RegisterServerAt(const WCHAR* modulePath, RegistrationScope scope);
// Removes the classes' entries and the type library's registration; always
// S_OK (nothing to remove, or no right to remove it, is not a failure).
HRESULT UnregisterServerAt(const WCHAR* modulePath, RegistrationScope scope);
