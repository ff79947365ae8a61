// Which function descriptions the dispatch base calls itself as vararg
// methods, and what it reads from them: hand-made descriptions of every
// shape it takes and of each it leaves to the type information.
#include <gtest/gtest.h>

#include <vector>

#include "object/vararg_call.h"

namespace {

// The values index the types array in the constructor below, so both must keep the same order.
enum Shape { Variant, VariantPointer, Long, VariantList, LongList };

// A function description whose parameters have the given shapes and flags;
// by default a stdcall vararg method returning an HRESULT.
class Description {
public:
    // The type descriptions are linked from the inside out, as a type library would store them: a
    // pointer leads to a SAFEARRAY, which leads to its element type.
    Description(std::vector<Shape> shapes, std::vector<USHORT> flags = {}) {
        variant_.vt = VT_VARIANT;
        long_.vt = VT_I4;
        pointerToVariant_.vt = VT_PTR;
        pointerToVariant_.lptdesc = &variant_;
        variantArray_.vt = VT_SAFEARRAY;
        variantArray_.lptdesc = &variant_;
        longArray_.vt = VT_SAFEARRAY;
        longArray_.lptdesc = &long_;
        pointerToVariantArray_.vt = VT_PTR;
        pointerToVariantArray_.lptdesc = &variantArray_;
        pointerToLongArray_.vt = VT_PTR;
        pointerToLongArray_.lptdesc = &longArray_;
        params_.resize(shapes.size());
        for (size_t i = 0; i < shapes.size(); ++i) {
            const TYPEDESC* types[] = {&variant_, &pointerToVariant_, &long_,
                                       &pointerToVariantArray_, &pointerToLongArray_};
            params_[i] = {};
            // Only the outer TYPEDESC is copied. Its lptdesc still points at a member of this
            // object, so a parameter is valid only as long as the Description lives.
            params_[i].tdesc = *types[shapes[i]];
            // Flags may be given for none, some or all of the parameters. One without a flag gets
            // [out] if it is a VARIANT pointer and [in] otherwise, so {VariantPointer,
            // VariantList} becomes [out], [in].
            params_[i].paramdesc.wParamFlags =
                i < flags.size() ? flags[i]
                                 : (shapes[i] == VariantPointer ? PARAMFLAG_FOUT : PARAMFLAG_FIN);
        }
        fd = {};
        fd.memid = 7;
        fd.funckind = FUNC_PUREVIRTUAL;
        fd.invkind = INVOKE_FUNC;
        fd.callconv = CC_STDCALL;
        fd.cParams = static_cast<SHORT>(params_.size());
        // -1 is what marks a method as vararg; the trailing list is still counted in cParams.
        fd.cParamsOpt = -1;
        fd.oVft = 24 * sizeof(void*);
        // Points into the vector's storage, so params_ must not change size after this.
        fd.lprgelemdescParam = params_.empty() ? nullptr : params_.data();
        fd.elemdescFunc.tdesc.vt = VT_HRESULT;
    }
    // A copy would keep pointing at the type descriptions and parameters of the object it was made
    // from.
    Description(const Description&) = delete;
    Description& operator=(const Description&) = delete;

    // Left public so that a test can alter a single field before it is read.
    FUNCDESC fd;

private:
    TYPEDESC variant_ = {}, long_ = {}, pointerToVariant_ = {}, variantArray_ = {},
             longArray_ = {}, pointerToVariantArray_ = {}, pointerToLongArray_ = {};
    std::vector<ELEMDESC> params_;
};

TEST(ReadVarargMethod, TheShapesCalledHere) {
    {
        Description set({Variant, VariantList});
        VarargMethod m = {};
        ASSERT_TRUE(ReadVarargMethod(set.fd, &m));
        // The slot is kept as a byte offset into the function table, just as oVft gives it. The
        // list does not count as a fixed parameter, so one remains of the two.
        EXPECT_EQ(24 * sizeof(void*), m.slot);
        EXPECT_TRUE(m.returnsResult);
        ASSERT_EQ(1u, m.fixed.count);
        EXPECT_FALSE(m.fixed.parameter[0].byPointer);
    }
    {
        // With the default flags the pointer is [out] alone, so it must be reported as written but
        // not read.
        Description get({VariantPointer, VariantList});
        VarargMethod m = {};
        ASSERT_TRUE(ReadVarargMethod(get.fd, &m));
        ASSERT_EQ(1u, m.fixed.count);
        EXPECT_TRUE(m.fixed.parameter[0].byPointer);
        EXPECT_FALSE(m.fixed.parameter[0].in);
        EXPECT_TRUE(m.fixed.parameter[0].out);
    }
    {
        Description both({VariantPointer, Variant, VariantList},
                         {PARAMFLAG_FIN | PARAMFLAG_FOUT, PARAMFLAG_FIN, PARAMFLAG_FIN});
        // A method without a result is taken too, and returnsResult tells the two kinds apart. The
        // [in, out] pointer in front has to report both directions.
        both.fd.elemdescFunc.tdesc.vt = VT_VOID;
        VarargMethod m = {};
        ASSERT_TRUE(ReadVarargMethod(both.fd, &m));
        EXPECT_FALSE(m.returnsResult);
        ASSERT_EQ(2u, m.fixed.count);
        EXPECT_TRUE(m.fixed.parameter[0].in && m.fixed.parameter[0].out);
        EXPECT_FALSE(m.fixed.parameter[1].byPointer);
    }
    {
        // The list alone is enough: no fixed parameter has to come before it.
        Description redim({VariantList});
        VarargMethod m = {};
        ASSERT_TRUE(ReadVarargMethod(redim.fd, &m));
        EXPECT_EQ(0u, m.fixed.count);
    }
    {
        // The largest count that is still accepted; the next test goes one beyond it.
        std::vector<Shape> most(MaxVarargFixedParameters, Variant);
        most.push_back(VariantList);
        Description d(most);
        VarargMethod m = {};
        ASSERT_TRUE(ReadVarargMethod(d.fd, &m));
        EXPECT_EQ(MaxVarargFixedParameters, m.fixed.count);
    }
}

// Each of these is the type information's to call: nothing is read.
TEST(ReadVarargMethod, TheShapesLeftToTheTypeInformation) {
    std::vector<Shape> tooMany(MaxVarargFixedParameters + 1, Variant);
    tooMany.push_back(VariantList);
    const struct {
        const char* what;
        std::vector<Shape> shapes;
        std::vector<USHORT> flags;
        // Edits the finished description, or is null where the shapes and flags alone make the
        // difference. The rows that use it start from {Variant, VariantList}, which is accepted
        // above, and alter one field, so the refusal can only come from that field.
        void (*change)(FUNCDESC&);
    } rows[] = {
        {"not vararg", {Variant, VariantList}, {}, [](FUNCDESC& fd) { fd.cParamsOpt = 0; }},
        {"no parameters", {}, {}, nullptr},
        {"cdecl", {Variant, VariantList}, {}, [](FUNCDESC& fd) { fd.callconv = CC_CDECL; }},
        {"a property read", {Variant, VariantList}, {},
         [](FUNCDESC& fd) { fd.invkind = INVOKE_PROPERTYGET; }},
        {"returns a Long", {Variant, VariantList}, {},
         [](FUNCDESC& fd) { fd.elemdescFunc.tdesc.vt = VT_I4; }},
        {"a Long before the list", {Long, VariantList}, {}, nullptr},
        {"a [retval] before the list", {VariantPointer, VariantList},
         {PARAMFLAG_FOUT | PARAMFLAG_FRETVAL, PARAMFLAG_FIN}, nullptr},
        {"a list of Longs", {Variant, LongList}, {}, nullptr},
        {"a VARIANT last", {Variant, Variant}, {}, nullptr},
        {"more fixed parameters than the call holds", tooMany, {}, nullptr},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        Description d(row.shapes, row.flags);
        if (row.change) row.change(d.fd);
        VarargMethod m = {};
        // A marker that must survive the call. The description's real slot is 24 pointers, 96 or
        // 192 bytes, so a write before the refusal would show.
        m.slot = 12345;
        EXPECT_FALSE(ReadVarargMethod(d.fd, &m));
        EXPECT_EQ(12345u, m.slot) << "nothing read";
    }
}

}  // namespace
