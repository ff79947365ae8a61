// The store behind a PlexumMembers, read where it lies, so that a test can
// look at the array through the platform without calling a member.
#pragma once

#include "object/plexum_members.h"

struct MembersInspector {
    static const ArrayStore* StoreOf(const PlexumMembers& members) { return members.store; }
};

namespace testing_support {

inline const ArrayStore* StoreOf(const PlexumMembers& members) {
    return MembersInspector::StoreOf(members);
}

}  // namespace testing_support
