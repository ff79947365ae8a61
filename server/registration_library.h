// The type library's registration. Machine-wide it is the platform's
// RegisterTypeLib; for one user the same entries are written below the
// user's classes key by WriteLibraryEntries: Wine's RegisterTypeLibForUser
// writes machine-wide, which a user without administrator rights may not do
// and which must not happen here.
#pragma once

#include "platform/automation.h"
#include "server/registration.h"
#include "server/registration_keys.h"

HRESULT RegisterLibraryAt(RegistryChanges& changes, RegistrationScope scope, ITypeLib* library,
                          const WCHAR* modulePath);
void UnregisterLibraryAt(HKEY root, RegistrationScope scope, ITypeLib* library);
// The per-user entries; the library's help directory is the module's own.
bool WriteLibraryEntries(RegistryChanges& changes, ITypeLib* library, const WCHAR* modulePath);
void RemoveLibraryEntries(HKEY root, ITypeLib* library);
