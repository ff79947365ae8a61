// The About box's two lines. The module's version resource carries the same
// name and copyright, so this header is read by the resource compiler too:
// string literals only.
#pragma once

#define PLEXUM_ABOUT_TITLE "Plexum ActiveX Array Object"
#define PLEXUM_COPYRIGHT "Copyright (c) 2026 Plexum developers. All rights reserved."
