// The user's locale's case-blind text order (the order of StrComp's text
// comparison), as sort keys: the key of a text is a run of bytes, and two
// texts compare as their keys do, byte by byte, a key that is the start of
// the other first. A key is computed once per text, so that a sort compares
// bytes instead of asking the locale for every pair.
#pragma once

#include "automation.h"

namespace platform {

// Writes the key of text[0..length) into key[0..capacity) and its size into
// *size: S_OK. When capacity is too small, writes nothing into key, sets
// *size to the size needed and answers S_FALSE. The empty text has the
// empty key.
//
// On Windows this is LCMapStringW with LCMAP_SORTKEY | NORM_IGNORECASE in
// the user's default locale. The native build knows the keys of text made
// of the 128 ASCII code units only (as measured from that service under
// Wine, US English); for any other text it answers E_NOTIMPL.
HRESULT TextSortKey(const OLECHAR* text, UINT length, BYTE* key, UINT capacity, UINT* size);

}  // namespace platform
