// Random call sequences from fixed seeds, checked against the model after
// every call (see random_ops.h). A failure prints its seed and the calls so
// far; set PLEXUM_RANDOM_SEED to run that one sequence alone.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "random_ops.h"

namespace {

using random_ops::Rng;
using random_ops::Sequence;
using testing_support::CountingUnknown;

constexpr int Sequences = 200;
constexpr int CallsPerSequence = 60;

TEST(RandomOperations, EveryCallAgreesWithTheModel) {
    const int liveBefore = CountingUnknown::live();
    int first = 1, last = Sequences;
    if (const char* only = std::getenv("PLEXUM_RANDOM_SEED")) first = last = std::atoi(only);
    for (int seed = first; seed <= last; ++seed) {
        std::string mismatch;
        {
            Sequence sequence(Rng(static_cast<uint64_t>(seed)));
            mismatch = sequence.Run(CallsPerSequence);
        }
        if (!mismatch.empty()) {
            FAIL() << "seed " << seed << " (PLEXUM_RANDOM_SEED=" << seed << "), " << mismatch;
        }
        ASSERT_EQ(CountingUnknown::live(), liveBefore) << "seed " << seed << ": an element leaked";
    }
}

}  // namespace
