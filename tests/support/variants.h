// Building and reading VARIANTs, BSTRs and argument lists in tests, the same
// way on every build (OLECHAR is 16 bits wide on each, whatever wchar_t is).
#pragma once

#include <initializer_list>
#include <string>
#include <vector>

#include "platform/automation.h"
#include "platform/raii.h"
#include "element_access.h"

namespace testing_support {

using platform::unique_bstr;
using platform::unique_safearray;
using platform::unique_variant;

inline BSTR AllocBstr(const std::string& ascii) {
    std::vector<OLECHAR> wide(ascii.begin(), ascii.end());
    return SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size()));
}

inline std::string BstrToString(BSTR s) {
    std::string out;
    for (UINT i = 0; s && i < SysStringLen(s); ++i) out.push_back(static_cast<char>(s[i]));
    return out;
}

// Plain VARIANT values: the caller owns them (use Owned() or VariantClear).
inline VARIANT I4(LONG v) {
    VARIANT r;
    VariantInit(&r);
    V_VT(&r) = VT_I4;
    V_I4(&r) = v;
    return r;
}
inline VARIANT R8(double v) {
    VARIANT r;
    VariantInit(&r);
    V_VT(&r) = VT_R8;
    V_R8(&r) = v;
    return r;
}
inline VARIANT Str(const std::string& s) {
    VARIANT r;
    VariantInit(&r);
    V_VT(&r) = VT_BSTR;
    V_BSTR(&r) = AllocBstr(s);
    return r;
}
inline VARIANT Empty() {
    VARIANT r;
    VariantInit(&r);
    return r;
}
// How automation passes an omitted optional argument.
inline VARIANT Missing() {
    VARIANT r;
    VariantInit(&r);
    V_VT(&r) = VT_ERROR;
    V_ERROR(&r) = DISP_E_PARAMNOTFOUND;
    return r;
}
// Adds a reference to the object for the variant.
inline VARIANT Unk(IUnknown* p) {
    VARIANT r;
    VariantInit(&r);
    V_VT(&r) = VT_UNKNOWN;
    V_UNKNOWN(&r) = p;
    if (p) p->AddRef();
    return r;
}
// Takes the caller's reference to the object.
inline VARIANT Dispatch(IDispatch* d) {
    VARIANT r;
    VariantInit(&r);
    V_VT(&r) = VT_DISPATCH;
    V_DISPATCH(&r) = d;
    return r;
}
inline VARIANT ByRef(VARIANT* target) {
    VARIANT r;
    VariantInit(&r);
    V_VT(&r) = VT_BYREF | VT_VARIANT;
    V_VARIANTREF(&r) = target;
    return r;
}
// A typed variable of the caller's by reference (a Long or a String as VB
// passes it); null names no variable.
inline VARIANT TypedRef(VARTYPE type, void* variable) {
    VARIANT r;
    VariantInit(&r);
    V_VT(&r) = static_cast<VARTYPE>(VT_BYREF | type);
    V_BYREF(&r) = variable;
    return r;
}

// A copy of `v` of the caller's own: strings copied, objects referenced.
inline VARIANT Copy(const VARIANT& v) {
    VARIANT r;
    VariantInit(&r);
    VariantCopy(&r, const_cast<VARIANT*>(&v));
    return r;
}

// Takes ownership of a plain VARIANT.
inline unique_variant Owned(VARIANT v) {
    unique_variant u;
    *u.get() = v;
    return u;
}

// The text of a BSTR element, or a marker saying what else it holds.
inline std::string Describe(const VARIANT& v) {
    switch (V_VT(&v)) {
        case VT_EMPTY: return "<empty>";
        case VT_BSTR: return BstrToString(V_BSTR(&v));
        case VT_I4: return "i4:" + std::to_string(V_I4(&v));
        case VT_UNKNOWN: return "<unknown>";
        default: return "<vt " + std::to_string(V_VT(&v)) + ">";
    }
}

// The tag of an element: its indices joined by commas, e.g. "2,-1,0".
inline std::string Tag(const std::vector<LONG>& indices) {
    std::string s;
    for (LONG i : indices) {
        if (!s.empty()) s += ',';
        s += std::to_string(i);
    }
    return s;
}
inline std::string Tag(std::initializer_list<LONG> indices) { return Tag(std::vector<LONG>(indices)); }

// Value's nine optional indices (index2 to index10): the given ones, then
// omitted. Owns the values.
struct Rest {
    VARIANT v[9];
    explicit Rest(std::initializer_list<VARIANT> given = {}) {
        int k = 0;
        for (VARIANT x : given) v[k++] = x;
        for (; k < 9; ++k) v[k] = Missing();
    }
    ~Rest() {
        for (VARIANT& x : v) VariantClear(&x);
    }
    Rest(const Rest&) = delete;
    Rest& operator=(const Rest&) = delete;
};

// A one-dimensional VT_VARIANT list as the parameter array of a dispatched
// call delivers it (lower bound 0). Takes ownership of the values.
inline SAFEARRAY* List(std::initializer_list<VARIANT> values) {
    SAFEARRAY* sa = SafeArrayCreateVector(VT_VARIANT, 0, static_cast<ULONG>(values.size()));
    LONG i = 0;
    for (VARIANT v : values) {
        PutVariant(sa, &i, &v);  // copies
        VariantClear(&v);
        ++i;
    }
    return sa;
}

// Bound pairs or an index list of plain integers.
inline SAFEARRAY* IntList(const std::vector<LONG>& values) {
    SAFEARRAY* sa = SafeArrayCreateVector(VT_VARIANT, 0, static_cast<ULONG>(values.size()));
    if (!sa) return nullptr;
    LONG i = 0;
    for (LONG value : values) {
        VARIANT v = I4(value);
        PutVariant(sa, &i, &v);
        ++i;
    }
    return sa;
}
inline SAFEARRAY* IntList(std::initializer_list<LONG> values) {
    return IntList(std::vector<LONG>(values));
}

}  // namespace testing_support
