// FromArray of a VARIANT array one of whose elements is a by-reference value
// that names no variable (a null pointer), of every type a reference can
// have: refused with E_INVALIDARG, the array as it was, the copies already
// made given back. The members are called directly, under the sanitizers
// natively and under Wine.
#include <gtest/gtest.h>

#include <string>

#include "object/plexum_members.h"
#include "support/counting_unknown.h"
#include "support/variants.h"

namespace {

using namespace testing_support;

HRESULT ReDim(PlexumMembers& p, std::initializer_list<LONG> pairs) {
    unique_safearray list(IntList(pairs));
    SAFEARRAY* raw = list.get();
    return p.ReDim(&raw);
}

std::string Read(PlexumMembers& p, LONG at) {
    unique_safearray list(IntList({at}));
    SAFEARRAY* raw = list.get();
    unique_variant v;
    return FAILED(p.Get(v.get(), &raw)) ? "failed" : Describe(*v.get());
}

const VARTYPE referenceTypes[] = {VT_I1,   VT_UI1,  VT_I2,      VT_UI2,     VT_I4,      VT_UI4,
                                  VT_INT,  VT_UINT, VT_I8,      VT_UI8,     VT_R4,      VT_R8,
                                  VT_CY,   VT_DATE, VT_BOOL,    VT_ERROR,   VT_DECIMAL, VT_BSTR,
                                  VT_UNKNOWN, VT_DISPATCH, VT_VARIANT, VT_ARRAY | VT_VARIANT,
                                  VT_ARRAY | VT_I4};

// Where the null reference lies among three elements: an object, a string
// and a number are the others, so a refusal after them must give their
// copies back.
TEST(WholeArrayInputTest, ANullReferenceElementIsRefusedAndChangesNothing) {
    for (VARTYPE type : referenceTypes) {
        for (LONG position = 0; position < 3; ++position) {
            for (bool nested : {false, true}) {
                SCOPED_TRACE("type " + std::to_string(type) + " at " + std::to_string(position) +
                             (nested ? ", behind a variant reference" : ""));
                CountingUnknown* object = CountingUnknown::Create();
                SAFEARRAYBOUND bound = {4, 0};
                unique_safearray source(SafeArrayCreate(VT_VARIANT, 1, &bound));
                ASSERT_TRUE(source);
                VARIANT* items = static_cast<VARIANT*>(source.get()->pvData);
                VARIANT null;
                V_VT(&null) = static_cast<VARTYPE>(VT_BYREF | type);
                V_BYREF(&null) = nullptr;
                VARIANT others[3] = {Unk(object), Str("text"), I4(9)};   // Unk takes a reference
                for (LONG k = 0, o = 0; k < 4; ++k) {
                    if (k == position) {
                        items[k] = nested ? ByRef(&null) : null;
                    } else {
                        items[k] = others[o++];
                    }
                }
                EXPECT_EQ(object->refs(), 2u);
                VARIANT given;
                V_VT(&given) = VT_ARRAY | VT_VARIANT;
                V_ARRAY(&given) = source.get();

                PlexumMembers p;
                ASSERT_EQ(ReDim(p, {1, 2}), S_OK);
                unique_variant kept = Owned(Str("kept"));
                {
                    unique_safearray at(IntList({2}));
                    SAFEARRAY* raw = at.get();
                    ASSERT_EQ(p.Set(*kept.get(), &raw), S_OK);
                }
                EXPECT_EQ(p.FromArray(given), E_INVALIDARG);
                EXPECT_EQ(p.DimensionCount(), 1u);
                LONG count = 0;
                EXPECT_EQ(p.get_Count(1, &count), S_OK);
                EXPECT_EQ(count, 2);
                EXPECT_EQ(Read(p, 1), "<empty>");
                EXPECT_EQ(Read(p, 2), "kept");
                EXPECT_EQ(object->refs(), 2u) << "a copy made before the refusal was kept";

                // Without a store before, none after.
                PlexumMembers fresh;
                EXPECT_EQ(fresh.FromArray(given), E_INVALIDARG);
                EXPECT_EQ(fresh.DimensionCount(), 0u);
                EXPECT_EQ(object->refs(), 2u);

                // The source is the caller's: its null element was not its to clear.
                VariantInit(&items[position]);
                source.reset();
                EXPECT_EQ(object->refs(), 1u);
                object->Release();
            }
        }
    }
}

}  // namespace
