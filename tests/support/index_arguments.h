// Index arguments as clients pass them, each with what an element access
// must answer for it: the tests of index conversion through the members and
// through both doors of the COM object share this one table.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/automation.h"
#include "support/client_hooks.h"
#include "support/variants.h"

namespace testing_support {

// The tests' object with a default property (support/client_hooks.h).
using client_hooks::IndexHook;

// A value of the type with all its bits 0 (a null pointer for an object).
inline VARIANT OfType(VARTYPE vt) {
    VARIANT r = {};
    V_VT(&r) = vt;
    return r;
}

inline VARIANT Error(SCODE code) {
    VARIANT r = OfType(VT_ERROR);
    V_ERROR(&r) = code;
    return r;
}

// One index argument. `index` is the index it stands for when it converts;
// a failure is the conversion's own. With `platformFailure` the code is the
// one the platform's VariantChangeType gives for the value (it must fail),
// for values whose failure each platform words its own way.
struct IndexArgument {
    const char* what;
    std::function<VARIANT()> make;  // a new value, owned by the caller
    HRESULT expected;
    LONG index;
    bool platformFailure = false;
};

// The answer the platform's own conversion gives for `value`.
inline HRESULT PlatformConversionFailure(const std::function<VARIANT()>& make) {
    unique_variant value = Owned(make());
    unique_variant converted;
    return VariantChangeType(converted.get(), value.get(), 0, VT_I4);
}

// What an access must answer for the argument.
inline HRESULT ExpectedFor(const IndexArgument& a) {
    return a.platformFailure ? PlatformConversionFailure(a.make) : a.expected;
}

// Indices 0 to 2 are inside dimension 2 of the tests' arrays.
inline const std::vector<IndexArgument>& IndexArguments() {
    static VARIANT one = I4(1);
    static VARIANT omitted = Missing();
    static VARIANT notANumber = Str("x");
    static const std::vector<IndexArgument> rows = {
        {"an integer", [] { return I4(2); }, S_OK, 2},
        {"text of a number", [] { return Str("1"); }, S_OK, 1},
        {"a whole double", [] { return R8(2.0); }, S_OK, 2},
        {"a variable holding an integer", [] { return ByRef(&one); }, S_OK, 1},
        {"omitted", [] { return Missing(); }, S_OK, 0},
        {"a variable holding an omitted argument", [] { return ByRef(&omitted); }, S_OK, 0},
        {"empty (JScript's undefined)", [] { return Empty(); }, S_OK, 0},
        {"an object whose default value is 1",
         [] { return Dispatch(IndexHook::Create(1)); }, S_OK, 1},
        {"text that is no number", [] { return Str("x"); }, DISP_E_TYPEMISMATCH, 0},
        {"a variable holding text that is no number", [] { return ByRef(&notANumber); },
         DISP_E_TYPEMISMATCH, 0},
        {"null", [] { return OfType(VT_NULL); }, DISP_E_TYPEMISMATCH, 0},
        {"2147483648", [] { return R8(2147483648.0); }, DISP_E_OVERFLOW, 0},
        {"the text 2147483648", [] { return Str("2147483648"); }, DISP_E_OVERFLOW, 0},
        {"-2147483649", [] { return R8(-2147483649.0); }, DISP_E_OVERFLOW, 0},
        {"an object without a default value",
         [] { return Dispatch(IndexHook::Failing()); }, E_FAIL, 0, true},
        {"an error value other than omitted", [] { return Error(DISP_E_BADINDEX); }, E_FAIL, 0,
         true},
        {"a null object", [] { return OfType(VT_DISPATCH); }, E_FAIL, 0, true},
    };
    return rows;
}

}  // namespace testing_support
