// Self-registration: the registry entries by which the component runtime
// finds the module for the class, clients turn a ProgID into the class, and
// the type library is found. Everything is driven by the ObjectTable.
#pragma once

#include "platform/automation.h"

// The work of DllRegisterServer and DllUnregisterServer.
HRESULT RegisterServerObjects();
HRESULT UnregisterServerObjects();

// One object's entries. The steps answer true when every entry was written
// (or removed); a failure leaves in place what was written before it.
bool RegisterPlainObject(const char* objectName, const CLSID* clsid);
bool RegisterAutomationObject(const char* libraryName, const char* objectName, LONG majorVersion,
                              const GUID* libraryId, const CLSID* clsid);
bool RegisterControlObject(const char* libraryName, const char* objectName, LONG majorVersion,
                           LONG minorVersion, const GUID* libraryId, const CLSID* clsid,
                           LONG miscStatus, WORD toolboxBitmap);
// wholeClassRemoved, when given, tells whether the whole class key went
// (false when a 16-bit server entry kept the rest of it).
bool UnregisterPlainObject(const CLSID* clsid, bool* wholeClassRemoved = nullptr);
bool UnregisterAutomationObject(const char* libraryName, const char* objectName, LONG majorVersion,
                                const CLSID* clsid);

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

// The module's file name comes through this hook so that tests can give it a
// path that does not fit; it is GetModuleFileNameA everywhere else.
using ModuleFileNameFunction = DWORD(WINAPI*)(HMODULE, LPSTR, DWORD);
extern ModuleFileNameFunction RegistrationModuleFileName;
