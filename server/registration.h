// Self-registration: the registry entries by which the component runtime
// finds the module for the class, clients turn a ProgID into the class, and
// the type library is found. Everything is driven by the ObjectTable.
//
// Entries go below a classes key: HKEY_CLASSES_ROOT for a machine-wide
// registration, HKEY_CURRENT_USER\Software\Classes for one user's. A
// registration that fails takes back what it wrote (see RegisterServerAt).
#pragma once

#include "platform/automation.h"
#include "server/registration_keys.h"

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

// Registers the object table's objects and the type library for the module
// file at `modulePath` (the module's own path everywhere but in tests).
// Nothing is written when the path is empty or not shorter than MAX_PATH, or
// when no type library can be loaded from it. When a write fails, or the
// type library cannot be registered, every key this call created is deleted
// and every value it changed in a key that was already there gets its old
// contents back; the class keys it replaces stay removed, so a failure
// leaves no class entry at all. Answers SELFREG_E_CLASS when an object's
// entries could not be written, the platform's failure when the type
// library could not be registered machine-wide, SELFREG_E_TYPELIB when its
// per-user entries could not be written.
HRESULT RegisterServerAt(const WCHAR* modulePath, RegistrationScope scope);
// Removes the objects' entries and the type library's registration; always
// S_OK (nothing to remove, or no right to remove it, is not a failure).
HRESULT UnregisterServerAt(const WCHAR* modulePath, RegistrationScope scope);

// One object's entries below changes.root(), for the module at `modulePath`.
// The steps answer true when every entry was written.
bool RegisterPlainObject(RegistryChanges& changes, const WCHAR* modulePath, const char* objectName,
                         const CLSID* clsid);
bool RegisterAutomationObject(RegistryChanges& changes, const WCHAR* modulePath,
                              const char* libraryName, const char* objectName, LONG majorVersion,
                              const GUID* libraryId, const CLSID* clsid);
bool RegisterControlObject(RegistryChanges& changes, const WCHAR* modulePath,
                           const char* libraryName, const char* objectName, LONG majorVersion,
                           LONG minorVersion, const GUID* libraryId, const CLSID* clsid,
                           LONG miscStatus, WORD toolboxBitmap);
// wholeClassRemoved, when given, tells whether the whole class key went
// (false when a 16-bit server entry kept the rest of it).
bool UnregisterPlainObject(HKEY root, const CLSID* clsid, bool* wholeClassRemoved = nullptr);
bool UnregisterAutomationObject(HKEY root, const char* libraryName, const char* objectName,
                                LONG majorVersion, const CLSID* clsid);

// Removes the key `name` below `parent` with every subkey, depth first.
// True when the key itself was deleted.
bool DeleteKeyTree(HKEY parent, const char* name);

// Writes "<Windows directory>\HELP" when it fits in `size` characters and
// answers its length either way (0 for a size of 0, with nothing written).
int HelpDirectory(char* buffer, int size);

// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" into a buffer of at least
// GuidTextSize characters; answers the number written (38).
constexpr int GuidTextSize = 39;
int GuidToText(const GUID& guid, char* buffer);

// The type library's registration (registration_library.cpp). Machine-wide
// it is the platform's RegisterTypeLib; for one user the same entries are
// written below the user's classes key by WriteLibraryEntries: Wine's
// RegisterTypeLibForUser writes machine-wide, which a user without
// administrator rights may not do and which must not happen here.
HRESULT RegisterLibraryAt(RegistryChanges& changes, RegistrationScope scope, ITypeLib* library,
                          const WCHAR* modulePath, const WCHAR* helpDirectory);
void UnregisterLibraryAt(HKEY root, RegistrationScope scope, ITypeLib* library);
bool WriteLibraryEntries(RegistryChanges& changes, ITypeLib* library, const WCHAR* modulePath,
                         const WCHAR* helpDirectory);
void RemoveLibraryEntries(HKEY root, ITypeLib* library);
