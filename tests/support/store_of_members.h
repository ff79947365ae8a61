// The store behind a PlexumMembers, so that a test can look at the array
// through the platform without calling a member.
#pragma once

#include "object/plexum_members.h"
#include "support/store_probe.h"

namespace testing_support {

inline const ArrayStore* StoreOf(const PlexumMembers& members) { return members.Store(); }

}  // namespace testing_support
