// A Plexum whose elements are tagged with their own indices, and its whole
// state as the function table shows it: what the COM tests compare before
// and after a call.
#pragma once

#include <string>
#include <vector>

#include "server_environment.h"
#include "support/variants.h"

namespace com_testing {

using namespace testing_support;

// A 3 x 3 object, dimension 1 from 1 to 3 and dimension 2 from 0 to 2, each
// element the BSTR of its own indices.
inline com_ptr<IPlexum> Prepared() {
    com_ptr<IPlexum> p = NewPlexum();
    unique_safearray bounds(IntList({1, 3, 0, 2}));
    SAFEARRAY* b = bounds.get();
    EXPECT_EQ(S_OK, p->ReDim(&b));
    VARIANT m = Missing();
    for (LONG i = 1; i <= 3; ++i) {
        for (LONG j = 0; j <= 2; ++j) {
            unique_variant tag = Owned(Str(Tag({i, j})));
            EXPECT_EQ(S_OK, p->put_Value(i, I4(j), m, m, m, m, m, m, m, m, *tag.get()));
        }
    }
    return p;
}

// The object as the function table shows it: AutoReDim, the bounds of every
// dimension and every element in walking order.
inline std::string State(IPlexum* p) {
    VARIANT_BOOL autoReDim = 0;
    p->get_AutoReDim(&autoReDim);
    std::string s = "auto " + std::to_string(autoReDim);
    std::vector<LONG> lower, upper;
    for (short d = 1; d <= 10; ++d) {
        LONG count = 0, lo = 0, hi = 0;
        if (p->get_Count(d, &count) != S_OK) return s + " no store";
        if (count <= 0) break;
        p->get_LowerBound(d, &lo);
        p->get_UpperBound(d, &hi);
        lower.push_back(lo);
        upper.push_back(hi);
        s += " [" + std::to_string(lo) + ".." + std::to_string(hi) + "]";
    }
    if (lower.empty()) return s;
    std::vector<LONG> index = lower;
    for (;;) {
        SAFEARRAY* list = SafeArrayCreateVector(VT_VARIANT, 0, static_cast<ULONG>(index.size()));
        for (LONG k = 0; k < static_cast<LONG>(index.size()); ++k) {
            VARIANT v = I4(index[k]);
            SafeArrayPutElement(list, &k, &v);
        }
        unique_variant element;
        const HRESULT hr = p->Get(element.get(), &list);
        SafeArrayDestroy(list);
        s += " " + (hr == S_OK ? Describe(*element.get()) : "<failed>");
        size_t d = index.size();
        while (d > 0 && index[d - 1] == upper[d - 1]) index[d - 1] = lower[d - 1], --d;
        if (d == 0) break;
        ++index[d - 1];
    }
    return s;
}

}  // namespace com_testing
