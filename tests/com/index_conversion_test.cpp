// Index arguments through both doors of the COM object, the function table
// and IDispatch::Invoke: Value read and written, Get and Set, each index
// that converts naming its element, each that does not refused with the
// conversion's own failure and nothing read or written. Checked from C++,
// since a script host may swallow some of these failures.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "server_environment.h"
#include "support/index_arguments.h"
#include "support/late_bound.h"
#include "support/variants.h"

namespace {

using namespace com_testing;
using namespace testing_support;

// A 3 x 3 object, 1 to 3 by 0 to 2, each element the BSTR of its indices.
com_ptr<IPlexum> Prepared() {
    com_ptr<IPlexum> p = NewPlexum();
    unique_safearray bounds(IntList({1, 3, 0, 2}));
    SAFEARRAY* b = bounds.get();
    EXPECT_EQ(S_OK, p->ReDim(&b));
    const VARIANT m = Missing();
    for (LONG i = 1; i <= 3; ++i) {
        for (LONG j = 0; j <= 2; ++j) {
            unique_variant tag = Owned(Str(Tag({i, j})));
            EXPECT_EQ(S_OK, p->put_Value(i, I4(j), m, m, m, m, m, m, m, m, *tag.get()));
        }
    }
    return p;
}

// Every element in storage order, read through the function table.
std::string Contents(IPlexum* p) {
    std::string s;
    const VARIANT m = Missing();
    for (LONG j = 0; j <= 2; ++j) {
        for (LONG i = 1; i <= 3; ++i) {
            unique_variant v;
            const HRESULT hr = p->get_Value(i, I4(j), m, m, m, m, m, m, m, m, v.get());
            s += (hr == S_OK ? Describe(*v.get()) : "<failed>") + " ";
        }
    }
    return s;
}

enum class Access { ValueRead, ValueWrite, Get, Set };
const char* NameOf(Access a) {
    switch (a) {
        case Access::ValueRead: return "Value read";
        case Access::ValueWrite: return "Value write";
        case Access::Get: return "Get";
        default: return "Set";
    }
}
bool Reads(Access a) { return a == Access::ValueRead || a == Access::Get; }

SAFEARRAY* ListOf(const std::vector<VARIANT>& values) {
    SAFEARRAY* sa = SafeArrayCreateVector(VT_VARIANT, 0, static_cast<ULONG>(values.size()));
    for (LONG k = 0; k < static_cast<LONG>(values.size()); ++k)
        SafeArrayPutElement(sa, &k, const_cast<VARIANT*>(&values[k]));
    return sa;
}

// The access through the function table. `indices` (owned by the caller)
// are Value's second to tenth, or the whole list; Value's first is 2 and
// the list is given 2 first too.
HRESULT Direct(IPlexum* p, Access a, const std::vector<VARIANT>& indices, VARIANT* out) {
    unique_variant written = Owned(Str("written"));
    VARIANT r[9];
    for (size_t k = 0; k < 9; ++k) r[k] = k < indices.size() ? indices[k] : Missing();
    std::vector<VARIANT> list = {I4(2)};
    list.insert(list.end(), indices.begin(), indices.end());
    unique_safearray l(ListOf(list));
    SAFEARRAY* raw = l.get();
    switch (a) {
        case Access::ValueRead:
            return p->get_Value(2, r[0], r[1], r[2], r[3], r[4], r[5], r[6], r[7], r[8], out);
        case Access::ValueWrite:
            return p->put_Value(2, r[0], r[1], r[2], r[3], r[4], r[5], r[6], r[7], r[8],
                                *written.get());
        case Access::Get: return p->Get(out, &raw);
        default: return p->Set(*written.get(), &raw);
    }
}

// The same access late-bound, as a script host makes it. A member's failure
// arrives as DISP_E_EXCEPTION with its code in the EXCEPINFO; that code is
// the answer.
HRESULT Dispatched(IPlexum* p, Access a, const std::vector<VARIANT>& indices, VARIANT* out) {
    std::vector<VARIANT> args;  // in the order the caller writes them
    if (a == Access::Get) args.push_back(ByRef(out));
    if (a == Access::Set) args.push_back(Str("written"));
    args.push_back(I4(2));
    for (const VARIANT& index : indices) args.push_back(Copy(index));
    if (a == Access::ValueWrite) args.push_back(Str("written"));
    const WORD flags = a == Access::ValueRead    ? DISPATCH_METHOD | DISPATCH_PROPERTYGET
                       : a == Access::ValueWrite ? DISPATCH_PROPERTYPUT
                                                 : DISPATCH_METHOD;
    const DISPID id = a == Access::Get ? 112 : a == Access::Set ? 102 : DISPID_VALUE;
    Arguments call(std::move(args), flags);
    return LateCall(p, id, flags, call.params(), a == Access::ValueRead ? out : nullptr).code();
}

using Door = HRESULT (*)(IPlexum*, Access, const std::vector<VARIANT>&, VARIANT*);

// One access by one door on a fresh object: its answer, what a read handed
// out, and that only the named element (when it succeeds) was written.
void Check(Door door, Access a, const std::vector<VARIANT>& indices, HRESULT expected,
           const std::string& named) {
    SCOPED_TRACE(NameOf(a));
    com_ptr<IPlexum> p = Prepared();
    const std::string before = Contents(p.get());
    unique_variant out = Owned(Str("caller's"));
    EXPECT_EQ(expected, door(p.get(), a, indices, out.get()));
    if (Reads(a)) {
        // The platform's dispatch empties the result of a property read
        // whose member failed (a call it refuses itself leaves it alone);
        // the member hands nothing out.
        const bool emptied =
            door == Dispatched && a == Access::ValueRead && expected != DISP_E_BADPARAMCOUNT;
        EXPECT_EQ(expected == S_OK ? named : emptied ? "<empty>" : "caller's", Describe(*out.get()));
    }
    std::string after = before;
    if (!Reads(a) && expected == S_OK) after.replace(after.find(named + " "), named.size(), "written");
    EXPECT_EQ(after, Contents(p.get())) << "only the named element changes";
}

const Door Doors[] = {Direct, Dispatched};
const char* const DoorNames[] = {"function table", "IDispatch::Invoke"};
const Access AllAccesses[] = {Access::ValueRead, Access::ValueWrite, Access::Get, Access::Set};

// Each index argument as the second index of (2, ...).
TEST(IndexConversion, EachArgumentByEveryAccessAndBothDoors) {
    for (const IndexArgument& arg : IndexArguments()) {
        SCOPED_TRACE(arg.what);
        const HRESULT expected = ExpectedFor(arg);
        if (arg.platformFailure) {
            EXPECT_TRUE(FAILED(expected)) << "the platform converts it";
        }
        for (int d = 0; d < 2; ++d) {
            SCOPED_TRACE(DoorNames[d]);
            for (Access a : AllAccesses) {
                std::vector<VARIANT> indices = {arg.make()};
                Check(Doors[d], a, indices, expected, Tag({2, arg.index}));
                for (VARIANT& v : indices) VariantClear(&v);
            }
        }
    }
}

// Surplus indices are not looked at, whatever they hold; more than ten
// indices are refused by every access and door with DISP_E_BADPARAMCOUNT
// (Value's eleventh by the platform's dispatch, which counts its
// parameters; an eleventh list entry by Get and Set themselves).
TEST(IndexConversion, SurplusIndicesAndMoreThanTen) {
    for (int d = 0; d < 2; ++d) {
        SCOPED_TRACE(DoorNames[d]);
        for (Access a : AllAccesses) {
            IndexHook* object = IndexHook::Create(1);
            object->AddRef();
            std::vector<VARIANT> surplus = {I4(1), Str("x"), OfType(VT_NULL), Dispatch(object),
                                            R8(1e12)};
            Check(Doors[d], a, surplus, S_OK, "2,1");
            EXPECT_EQ(0, object->reads) << "a surplus object's default property was read";
            for (VARIANT& v : surplus) VariantClear(&v);
            object->Release();

            std::vector<VARIANT> nine(9, I4(0));  // with the first, ten
            Check(Doors[d], a, nine, S_OK, "2,0");
        }
        for (Access a : {Access::Get, Access::Set}) {
            std::vector<VARIANT> ten(10, I4(0));  // with the first, eleven
            Check(Doors[d], a, ten, DISP_E_BADPARAMCOUNT, "");
        }
        if (d == 1) {  // a write's argument count is the dispatch base's to check
            std::vector<VARIANT> ten(10, I4(0));
            Check(Dispatched, Access::ValueRead, ten, DISP_E_BADPARAMCOUNT, "");
        }
    }
}

}  // namespace
