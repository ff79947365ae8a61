// The three fixed identifiers of the server: LIBID_PlexumObject,
// IID_IPlexum and CLSID_Plexum. They are written down once, in
// object/plexum.idl; the type library, this header and the definitions the
// server links are all generated from it, so they cannot disagree.
#pragma once

#include "platform/automation.h"

#include "plexum_h.h"
