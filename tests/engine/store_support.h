// The fixture of the store tests, over the support library: every test ends
// with no counting object alive, so nothing leaked and the death of each one
// (released exactly once) was checked along the way.
#pragma once

#include <gtest/gtest.h>

#include "support/array_model.h"
#include "support/counting_unknown.h"

namespace store_tests {

using namespace testing_support;

using Idx = Index;
using Bounds = Shape;

class StoreTest : public ::testing::Test {
protected:
    void SetUp() override { live_at_start_ = CountingUnknown::live(); }
    void TearDown() override { EXPECT_EQ(CountingUnknown::live(), live_at_start_); }

private:
    int live_at_start_ = 0;
};

}  // namespace store_tests
