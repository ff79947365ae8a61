// libFuzzer entry: the fuzzer's bytes choose a sequence of member calls, each
// checked against the model of the array (tests/engine/random_ops.h). A
// mismatch or a leaked element aborts with the calls that led to it.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "engine/random_ops.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using random_ops::Rng;
    using random_ops::Sequence;
    const int liveBefore = testing_support::CountingUnknown::live();
    std::string mismatch;
    {
        Sequence sequence(Rng(data, size));
        mismatch = sequence.Run(400);
    }
    if (mismatch.empty() && testing_support::CountingUnknown::live() != liveBefore) {
        mismatch = "an element outlived the object\n";
    }
    if (!mismatch.empty()) {
        std::fprintf(stderr, "%s", mismatch.c_str());
        std::abort();
    }
    return 0;
}
