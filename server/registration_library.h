// The type library's registration. Machine-wide it is the platform's
// RegisterTypeLib; for one user the same entries are written below the
// user's classes key by WriteLibraryEntries: Wine's RegisterTypeLibForUser
// writes machine-wide, which a user without administrator rights may not do
// and which must not happen here.
#pragma once

#include "platform/automation.h"
#include "server/registration.h"
#include "server/registration_keys.h"

// `libraryPath` is what the registration records: the module's path for its
// first library, "<module path>\<n>" for its resource n. The help directory
// is the module's.
HRESULT RegisterLibraryAt(RegistryChanges& changes, RegistrationScope scope, ITypeLib* library,
                          const WCHAR* libraryPath);
void UnregisterLibraryAt(HKEY root, RegistrationScope scope, ITypeLib* library);
// The per-user entries; the library's help directory is the module's own.
bool WriteLibraryEntries(RegistryChanges& changes, ITypeLib* library, const WCHAR* libraryPath);
// Removes this system kind's per-user entries; the version's key, its FLAGS
// and HELPDIR and the interface entries stay while another system kind's
// registration is left, as the platform's removal does machine-wide.
void RemoveLibraryEntries(HKEY root, ITypeLib* library);
// The module path the library is registered with for the other system kind
// (win64 for a win32 library, and the reverse) below `root`: that of the
// module of the other bitness registered in the same scope.
bool OtherSystemKindPath(HKEY root, ITypeLib* library, WCHAR (&path)[RegistryTextSize]);
