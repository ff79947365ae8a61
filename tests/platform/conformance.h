// Helpers shared by the platform conformance tests.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/automation.h"

namespace conformance {

// True when the real services under test are Wine's rather than Windows'.
// Rows where Wine departs from the published behaviour are skipped there.
inline bool RunningOnWine() {
#ifdef _WIN32
    HMODULE ntdll = GetModuleHandleA("ntdll.dll");
    return ntdll && GetProcAddress(ntdll, "wine_get_version") != nullptr;
#else
    return false;
#endif
}

#define SKIP_ON_WINE(why)                                              \
    do {                                                               \
        if (::conformance::RunningOnWine()) GTEST_SKIP() << "Wine: " << (why); \
    } while (0)

// A BSTR from UTF-16 text (OLECHAR is 16 bits wide on every build).
inline BSTR Text16(const std::u16string& s) {
    return SysAllocStringLen(reinterpret_cast<const OLECHAR*>(s.data()), static_cast<UINT>(s.size()));
}

inline std::u16string Contents(BSTR s) {
    return std::u16string(reinterpret_cast<const char16_t*>(s), SysStringLen(s));
}

template <class T>
VARIANT Make(VARTYPE vt, T value) {
    VARIANT v;
    std::memset(&v, 0, sizeof v);
    std::memcpy(&V_I8(&v), &value, sizeof value);
    V_VT(&v) = vt;
    return v;
}

// A variant that refers to `target`, which must outlive it.
template <class T>
VARIANT Ref(VARTYPE vt, T* target) {
    VARIANT v;
    std::memset(&v, 0, sizeof v);
    V_VT(&v) = static_cast<VARTYPE>(vt | VT_BYREF);
    V_BYREF(&v) = target;
    return v;
}

inline DECIMAL Dec(ULONGLONG lo, ULONG hi, BYTE scale, bool negative) {
    DECIMAL d;
    std::memset(&d, 0, sizeof d);
    d.Lo64 = lo;
    d.Hi32 = hi;
    d.scale = scale;
    d.sign = negative ? DECIMAL_NEG : 0;
    return d;
}

inline VARIANT DecVar(ULONGLONG lo, ULONG hi, BYTE scale, bool negative) {
    VARIANT v;
    std::memset(&v, 0, sizeof v);
    V_DECIMAL(&v) = Dec(lo, hi, scale, negative);
    V_VT(&v) = VT_DECIMAL;  // after the value: the decimal overlays the type field
    return v;
}

inline VARIANT CyVar(LONGLONG scaled) {
    CY cy;
    cy.int64 = scaled;
    return Make(VT_CY, cy);
}

inline VARIANT TextVar(const std::u16string& s) {
    VARIANT v;
    VariantInit(&v);
    V_VT(&v) = VT_BSTR;
    V_BSTR(&v) = Text16(s);
    return v;
}

}  // namespace conformance
