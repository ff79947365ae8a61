// The type library registered for the neutral locale as well as its own.
//
// RegisterTypeLib records the library under the locale it declares, 0x409. A
// lookup for another locale falls back to the neutral one (0), never to 0x409,
// so neutral lookups, which the dispatch base (LoadRegTypeLib with locale 0)
// and the platform's type-library marshaler make, and lookups for any other
// locale would not find it. The same path is recorded under the neutral locale
// too; the twelve entries of the class are not touched.
#pragma once

#include "platform/automation.h"

// After RegisterTypeLib of `library`: its registered path, recorded for the
// neutral locale. Nothing to do for a library that declares the neutral locale.
HRESULT RegisterNeutralLocale(ITypeLib* library);

// Before UnRegisterTypeLib for the library's own locale: removes the neutral
// locale's record, which UnRegisterTypeLib for the library's locale leaves.
void UnregisterNeutralLocale(const TLIBATTR& attributes);
