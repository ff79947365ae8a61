// The whole array in one call under Wine: FromArray and ToArray of a large
// native array, each against the platform copying every element with
// VariantCopy into a plain vector of VARIANTs (allocated, filled and given
// back the same way), and FromArray of a plain-typed array against the same
// VARIANT array built by hand, in the same run.
#pragma once

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "bench/bench_table.h"
#include "plexum_arrays_h.h"

namespace bench {

namespace whole {

// The median seconds of `runs` calls of `work`.
inline double Time(int runs, const std::function<void()>& work) {
    std::vector<double> times;
    for (int k = 0; k < runs; ++k) {
        const double t0 = Now();
        work();
        times.push_back(Now() - t0);
    }
    return Median(times);
}

// The baseline: a vector of `count` VARIANTs, each a VariantCopy of the
// source's, then each cleared and the vector freed.
inline void CopyIntoVector(const VARIANT* source, size_t count) {
    std::vector<VARIANT> copy(count);
    for (size_t k = 0; k < count; ++k) {
        VariantInit(&copy[k]);
        VariantCopy(&copy[k], const_cast<VARIANT*>(&source[k]));
    }
    for (VARIANT& v : copy) VariantClear(&v);
}

// A rows x columns VT_VARIANT array of numbers or of short strings.
inline SAFEARRAY* Source(ULONG rows, ULONG columns, bool strings) {
    SAFEARRAYBOUND bounds[2] = {{rows, 1}, {columns, 1}};
    SAFEARRAY* array = SafeArrayCreate(VT_VARIANT, 2, bounds);
    if (!array) return nullptr;
    VARIANT* data = static_cast<VARIANT*>(array->pvData);
    for (size_t k = 0; k < static_cast<size_t>(rows) * columns; ++k) {
        if (strings) {
            wchar_t text[16];
            std::swprintf(text, 16, L"s%u", static_cast<unsigned>(k));
            V_VT(&data[k]) = VT_BSTR;
            V_BSTR(&data[k]) = SysAllocString(text);
        } else {
            V_VT(&data[k]) = VT_R8;
            V_R8(&data[k]) = static_cast<double>(k) * 0.5;
        }
    }
    return array;
}

// A rows x columns array of `vt` (VT_R8 or VT_I4), element k valued k / 2.
inline SAFEARRAY* PlainSource(ULONG rows, ULONG columns, VARTYPE vt) {
    SAFEARRAYBOUND bounds[2] = {{rows, 1}, {columns, 1}};
    SAFEARRAY* array = SafeArrayCreate(vt, 2, bounds);
    if (!array) return nullptr;
    for (size_t k = 0; k < static_cast<size_t>(rows) * columns; ++k) {
        if (vt == VT_R8) static_cast<double*>(array->pvData)[k] = static_cast<double>(k) * 0.5;
        else static_cast<LONG*>(array->pvData)[k] = static_cast<LONG>(k / 2);
    }
    return array;
}

// The baseline of FromArray of a plain-typed array: the same VARIANT array
// built by hand (SafeArrayCreate, then each element's type and value
// written from the source), and the one built before it destroyed, as
// FromArray releases the array it replaces.
inline SAFEARRAY* BuildByHand(const SAFEARRAY* source, ULONG rows, ULONG columns, VARTYPE vt,
                              SAFEARRAY* previous) {
    SAFEARRAYBOUND bounds[2] = {{rows, 1}, {columns, 1}};
    SAFEARRAY* made = SafeArrayCreate(VT_VARIANT, 2, bounds);
    if (made) {
        VARIANT* to = static_cast<VARIANT*>(made->pvData);
        const size_t count = static_cast<size_t>(rows) * columns;
        if (vt == VT_R8) {
            const double* from = static_cast<const double*>(source->pvData);
            for (size_t k = 0; k < count; ++k) {
                V_VT(&to[k]) = VT_R8;
                V_R8(&to[k]) = from[k];
            }
        } else {
            const LONG* from = static_cast<const LONG*>(source->pvData);
            for (size_t k = 0; k < count; ++k) {
                V_VT(&to[k]) = VT_I4;
                V_I4(&to[k]) = from[k];
            }
        }
    }
    SafeArrayDestroy(previous);
    return made;
}

}  // namespace whole

// FromArray of Doubles and of Longs against the same VARIANT array built by
// hand, in the same run. Answers the number of calls that failed.
inline int RunPlainFromArrayRows(const Options& options, const std::function<IPlexumArrays*()>& make) {
    const ULONG rows = options.quick ? 10 : 1000;
    const ULONG columns = options.quick ? 10 : 1000;
    const int runs = options.quick ? 1 : 7;
    int failures = 0;
    for (VARTYPE vt : {VARTYPE(VT_R8), VARTYPE(VT_I4)}) {
        SAFEARRAY* source = whole::PlainSource(rows, columns, vt);
        IPlexumArrays* arrays = make();
        if (!source || !arrays) {
            std::printf("whole arrays: no memory for the plain-typed rows\n");
            return failures + 1;
        }
        VARIANT given;
        V_VT(&given) = static_cast<VARTYPE>(VT_ARRAY | vt);
        V_ARRAY(&given) = source;
        // Each side first makes one array, which its timed runs replace.
        SAFEARRAY* built = whole::BuildByHand(source, rows, columns, vt, nullptr);
        if (FAILED(arrays->FromArray(given))) ++failures;
        const double base =
            whole::Time(runs, [&] { built = whole::BuildByHand(source, rows, columns, vt, built); });
        const double in = whole::Time(runs, [&] {
            if (FAILED(arrays->FromArray(given))) ++failures;
        });
        SafeArrayDestroy(built);
        const std::string shape = std::to_string(rows) + "x" + std::to_string(columns);
        const std::string row = std::string("FromArray of ") + (vt == VT_R8 ? "Doubles (VT_R8)" : "Longs (VT_I4)");
        PrintLine({"whole", row, shape, "the VARIANT array built by hand", "ms", in * 1e3, base * 1e3, "",
                   "target <= 1.00x"});
        arrays->Release();
        SafeArrayDestroy(source);
    }
    return failures;
}

// Prints the rows; `make` gives a new object with its IPlexumArrays face.
// Answers the number of calls that failed.
inline int RunWholeArrayRows(const Options& options, const std::function<IPlexumArrays*()>& make) {
    const ULONG rows = options.quick ? 10 : 1000;
    const int runs = options.quick ? 1 : 7;
    int failures = 0;
    for (bool strings : {false, true}) {
        const ULONG columns = options.quick ? 10 : (strings ? 100 : 1000);
        SAFEARRAY* source = whole::Source(rows, columns, strings);
        IPlexumArrays* arrays = make();
        if (!source || !arrays) {
            std::printf("whole arrays: no memory for the %s rows\n", strings ? "string" : "number");
            return failures + 1;
        }
        const size_t count = static_cast<size_t>(rows) * columns;
        const std::string shape = std::to_string(rows) + "x" + std::to_string(columns);
        VARIANT given;
        V_VT(&given) = VT_ARRAY | VT_VARIANT;
        V_ARRAY(&given) = source;
        const VARIANT* elements = static_cast<const VARIANT*>(source->pvData);

        const double base = whole::Time(runs, [&] { whole::CopyIntoVector(elements, count); });
        const double in = whole::Time(runs, [&] {
            if (FAILED(arrays->FromArray(given))) ++failures;
        });
        const double out = whole::Time(runs, [&] {
            VARIANT result;
            VariantInit(&result);
            if (FAILED(arrays->get_ToArray(&result))) ++failures;
            VariantClear(&result);
        });
        const char* kind = strings ? "strings" : "numbers";
        PrintLine({"whole", std::string("FromArray, ") + kind, shape,
                   "VariantCopy into a vector", "ms", in * 1e3, base * 1e3, "", "target <= 1.50x"});
        PrintLine({"whole", std::string("ToArray, ") + kind + " (and destroy)", shape,
                   "VariantCopy into a vector", "ms", out * 1e3, base * 1e3, "", "target <= 1.50x"});
        arrays->Release();
        SafeArrayDestroy(source);
    }
    return failures;
}

}  // namespace bench
