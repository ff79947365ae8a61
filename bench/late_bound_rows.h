// The whole array through the late-bound door under Wine: ToArray, Slice
// (of every row) and FromArray called through IDispatch::Invoke, each
// against the same call through the function table, in the same run.
// FromArray is given the array by value and by reference (a VT_BYREF |
// VT_VARIANT variable), through both doors alike. With a memory probe (the --peak run) the rows give the peak
// task-allocator bytes of each call above what was live before it, late over
// early: 1.00 means the late-bound call holds no second copy of the array.
#pragma once

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "bench/bench_table.h"
#include "bench/whole_array_rows.h"
#include "plexum_arrays_h.h"

namespace bench {

namespace late {

constexpr DISPID ToArray = 201;
constexpr DISPID FromArray = 202;
constexpr DISPID Slice = 208;

// The peak bytes `work` holds above what was live before it.
inline long long PeakOf(const MemoryProbe& probe, const std::function<void()>& work) {
    const long long before = probe.live();
    probe.resetPeak();
    work();
    return probe.peak() - before;
}

}  // namespace late

// Prints the rows for a 1000 x 1000 array of numbers (FromArray first: it
// makes the store that ToArray copies); `make` gives a new
// object with its IPlexumArrays face. Answers the number of calls that failed.
inline int RunLateBoundRows(const Options& options, const MemoryProbe& probe,
                            const std::function<IPlexumArrays*()>& make) {
    const ULONG rows = options.quick ? 10 : 1000;
    const ULONG columns = rows;
    const int runs = options.quick ? 1 : (options.peakOnly ? 1 : 9);
    int failures = 0;
    SAFEARRAY* source = whole::Source(rows, columns, false);
    IPlexumArrays* arrays = make();
    IPlexumArrays2* arrays2 = nullptr;
    if (arrays) arrays->QueryInterface(IID_IPlexumArrays2, reinterpret_cast<void**>(&arrays2));
    if (!source || !arrays || !arrays2) {
        std::printf("late-bound rows: no memory\n");
        if (arrays2) arrays2->Release();
        if (arrays) arrays->Release();
        if (source) SafeArrayDestroy(source);
        return 1;
    }
    const std::string shape = std::to_string(rows) + "x" + std::to_string(columns);
    VARIANT given;
    V_VT(&given) = VT_ARRAY | VT_VARIANT;
    V_ARRAY(&given) = source;
    VARIANT reference;
    V_VT(&reference) = VT_BYREF | VT_VARIANT;
    V_VARIANTREF(&reference) = &given;

    // `count` arguments from `argument`, the last first.
    auto invoke = [&](DISPID id, WORD flags, VARIANT* argument, VARIANT* result, UINT count = 1) {
        DISPPARAMS params = {argument, nullptr, argument ? count : 0u, 0};
        if (FAILED(arrays->Invoke(id, IID_NULL, 0, flags, &params, result, nullptr, nullptr)))
            ++failures;
    };
    struct Pair {
        const char* row;
        std::function<void()> early, late;
    };
    const Pair pairs[] = {
        {"FromArray by value, numbers",
         [&] {
             if (FAILED(arrays->FromArray(given))) ++failures;
         },
         [&] { invoke(late::FromArray, DISPATCH_METHOD, &given, nullptr); }},
        {"FromArray by reference, numbers",
         [&] {
             if (FAILED(arrays->FromArray(reference))) ++failures;
         },
         [&] { invoke(late::FromArray, DISPATCH_METHOD, &reference, nullptr); }},
        {"ToArray, numbers (and destroy)",
         [&] {
             VARIANT result;
             VariantInit(&result);
             if (FAILED(arrays->get_ToArray(&result))) ++failures;
             VariantClear(&result);
         },
         [&] {
             VARIANT result;
             VariantInit(&result);
             invoke(late::ToArray, DISPATCH_PROPERTYGET, nullptr, &result);
             VariantClear(&result);
         }},
        {"Slice of every row, numbers (and destroy)",
         [&] {
             VARIANT result;
             VariantInit(&result);
             if (FAILED(arrays2->Slice(1, 1, static_cast<LONG>(rows), &result))) ++failures;
             VariantClear(&result);
         },
         [&] {
             VARIANT result;
             VariantInit(&result);
             VARIANT bounds[3];   // the last first
             V_VT(&bounds[0]) = VT_I4;
             V_I4(&bounds[0]) = static_cast<LONG>(rows);
             V_VT(&bounds[1]) = VT_I4;
             V_I4(&bounds[1]) = 1;
             V_VT(&bounds[2]) = VT_I4;
             V_I4(&bounds[2]) = 1;
             invoke(late::Slice, DISPATCH_METHOD | DISPATCH_PROPERTYGET, bounds, &result, 3);
             VariantClear(&result);
         }},
    };
    for (const Pair& pair : pairs) {
        if (options.peakOnly) {
            if (!probe.available) break;
            const long long early = late::PeakOf(probe, pair.early);
            const long long lateBound = late::PeakOf(probe, pair.late);
            char ratio[32];
            std::snprintf(ratio, sizeof ratio, "%.2f", early > 0 ? double(lateBound) / early : 0.0);
            PrintLine({"late", pair.row, shape, "the early-bound call", "-", 0, 0, ratio, ""});
            continue;
        }
        // Turn about, so that a burst of load on the machine falls on both.
        std::vector<double> earlyTimes, lateTimes;
        for (int k = 0; k < runs; ++k) {
            earlyTimes.push_back(whole::Time(1, pair.early));
            lateTimes.push_back(whole::Time(1, pair.late));
        }
        const double early = Median(earlyTimes);
        const double lateBound = Median(lateTimes);
        PrintLine({"late", pair.row, shape, "the early-bound call", "ms", lateBound * 1e3,
                   early * 1e3, "", "target <= 1.10x"});
    }
    arrays2->Release();
    arrays->Release();
    SafeArrayDestroy(source);
    return failures;
}

}  // namespace bench
