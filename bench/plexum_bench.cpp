// Reshaping benchmarks. Each operation is measured beside a baseline that does
// the same reshape the way a caller would without the engine: a new array
// filled with VariantCopy of every surviving element, then the old array
// destroyed. The report ends with the ratio engine / baseline for each pair,
// measured in the same run, so the numbers mean the same on any machine.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "engine/array_store.h"
#include "support/variants.h"

namespace {

using namespace testing_support;

constexpr LONG kCols = 64;

// A store of rows x kCols string elements.
ArrayStore* MakeStore(LONG rows) {
    ArrayStore* store = nullptr;
    unique_safearray bounds(IntList({1, rows, 1, kCols}));
    if (FAILED(ArrayStore::CreateStore(bounds.get(), &store))) return nullptr;
    for (LONG r = 1; r <= rows; ++r) {
        for (LONG c = 1; c <= kCols; ++c) {
            unique_safearray at(IntList({r, c}));
            // String elements make the baselines pay for a real copy: VariantCopy allocates a new
            // BSTR for each one, where an integer would only be assigned.
            unique_variant v = Owned(Str("element " + Tag({r, c})));
            store->SetByIndexList(at.get(), v.get());
        }
    }
    return store;
}

// A platform copy of the store's elements for a baseline, which then owns it.
SAFEARRAY* TakeArray(ArrayStore* store) {
    SAFEARRAY* a = nullptr;
    // The copy duplicates every string, so the array and the store share nothing and each has to
    // be destroyed separately.
    SafeArrayCopy(store->array, &a);
    return a;
}

// The baseline: a copying reshape of a 2-D array. map() turns an old position
// into a new one and answers false for an element that does not survive.
SAFEARRAY* CopyReshape(SAFEARRAY* old, SAFEARRAYBOUND newBounds[2],
                       const std::function<bool(LONG*, LONG*)>& map) {
    // SafeArrayCreate leaves every VARIANT as VT_EMPTY, so a position that no old element maps to,
    // such as an inserted row, is already a valid empty element.
    SAFEARRAY* fresh = SafeArrayCreate(VT_VARIANT, 2, newBounds);
    LONG lo[2], hi[2];
    for (UINT d = 0; d < 2; ++d) {
        SafeArrayGetLBound(old, d + 1, &lo[d]);
        SafeArrayGetUBound(old, d + 1, &hi[d]);
    }
    LONG at[2], to[2];
    for (at[0] = lo[0]; at[0] <= hi[0]; ++at[0]) {
        for (at[1] = lo[1]; at[1] <= hi[1]; ++at[1]) {
            // Rejected elements must be skipped before any address is taken, since their new
            // position may lie outside the new array: shrinking 101 rows to 100 leaves row 101
            // mapped to 101.
            if (!map(at, to)) continue;
            void* src = nullptr;
            void* dst = nullptr;
            SafeArrayPtrOfIndex(old, at, &src);
            SafeArrayPtrOfIndex(fresh, to, &dst);
            VariantCopy(static_cast<VARIANT*>(dst), static_cast<VARIANT*>(src));
        }
    }
    // The old array is consumed once all copies are made, so callers must replace their pointer
    // with the returned one.
    SafeArrayDestroy(old);
    return fresh;
}

// Each iteration grows and then shrinks back, so the next starts from the same shape and the
// reported time covers two reshapes. The bounds lists are built before the loop and stay out of
// the timing.
void BM_ReDimGrowShrink(benchmark::State& state) {
    const LONG rows = static_cast<LONG>(state.range(0));
    ArrayStore* store = MakeStore(rows);
    unique_safearray grow(IntList({1, rows + 1, 1, kCols}));
    unique_safearray shrink(IntList({1, rows, 1, kCols}));
    for (auto _ : state) {
        store->ReDimPreserve(grow.get());
        store->ReDimPreserve(shrink.get());
    }
    ArrayStore::DestroyStore(&store);
}

void BM_ReDimGrowShrink_baseline(benchmark::State& state) {
    const LONG rows = static_cast<LONG>(state.range(0));
    ArrayStore* store = MakeStore(rows);
    SAFEARRAY* a = TakeArray(store);
    auto same = [](LONG* at, LONG* to) { to[0] = at[0]; to[1] = at[1]; return true; };
    auto keepRows = [rows](LONG* at, LONG* to) { to[0] = at[0]; to[1] = at[1]; return at[0] <= rows; };
    for (auto _ : state) {
        // A SAFEARRAYBOUND holds the element count and then the lower bound, unlike the lower,
        // upper pairs given to IntList. For 100 rows, {101, 1} means 1 to 101.
        SAFEARRAYBOUND grow[2] = {{static_cast<ULONG>(rows + 1), 1}, {kCols, 1}};
        a = CopyReshape(a, grow, same);
        SAFEARRAYBOUND shrink[2] = {{static_cast<ULONG>(rows), 1}, {kCols, 1}};
        a = CopyReshape(a, shrink, keepRows);
    }
    SafeArrayDestroy(a);
    ArrayStore::DestroyStore(&store);
}

// Working at the middle row makes about half the rows move. Deleting the same index takes out the
// row just inserted, which restores the shape for the next iteration.
void BM_InsertDeleteRow(benchmark::State& state) {
    const LONG rows = static_cast<LONG>(state.range(0));
    ArrayStore* store = MakeStore(rows);
    for (auto _ : state) {
        store->InsertIndex(1, rows / 2);
        store->DeleteIndex(1, rows / 2);
    }
    ArrayStore::DestroyStore(&store);
}

void BM_InsertDeleteRow_baseline(benchmark::State& state) {
    const LONG rows = static_cast<LONG>(state.range(0));
    const LONG mid = rows / 2;
    ArrayStore* store = MakeStore(rows);
    SAFEARRAY* a = TakeArray(store);
    // With 100 rows mid is 50: row 49 stays, 50 goes to 51 and 100 to 101, which leaves row 50
    // empty in the new array.
    auto open = [mid](LONG* at, LONG* to) { to[0] = at[0] >= mid ? at[0] + 1 : at[0]; to[1] = at[1]; return true; };
    // The inverse of open: row 51 returns to 50 and row 101 to 100, while row 50, the empty one,
    // is dropped.
    auto close = [mid](LONG* at, LONG* to) {
        to[0] = at[0] > mid ? at[0] - 1 : at[0];
        to[1] = at[1];
        return at[0] != mid;
    };
    for (auto _ : state) {
        SAFEARRAYBOUND grow[2] = {{static_cast<ULONG>(rows + 1), 1}, {kCols, 1}};
        a = CopyReshape(a, grow, open);
        SAFEARRAYBOUND shrink[2] = {{static_cast<ULONG>(rows), 1}, {kCols, 1}};
        a = CopyReshape(a, shrink, close);
    }
    SafeArrayDestroy(a);
    ArrayStore::DestroyStore(&store);
}

void BM_InsertDeleteDim(benchmark::State& state) {
    const LONG rows = static_cast<LONG>(state.range(0));
    ArrayStore* store = MakeStore(rows);
    for (auto _ : state) {
        // The new dimension goes between rows and columns with the single index 0, so the element
        // count does not change. The baseline builds the same shape with {1, 0}, one element from
        // lower bound 0.
        store->InsertDimension(2, 0, 0);
        store->DeleteDimension(2);
    }
    ArrayStore::DestroyStore(&store);
}

// The copying way to add and remove a one-index dimension: every element is
// copied twice, once into each new array.
void BM_InsertDeleteDim_baseline(benchmark::State& state) {
    const LONG rows = static_cast<LONG>(state.range(0));
    ArrayStore* store = MakeStore(rows);
    SAFEARRAY* a = TakeArray(store);
    for (auto _ : state) {
        SAFEARRAYBOUND three[3] = {{static_cast<ULONG>(rows), 1}, {1, 0}, {kCols, 1}};
        SAFEARRAY* b = SafeArrayCreate(VT_VARIANT, 3, three);
        for (LONG r = 1; r <= rows; ++r)
            for (LONG c = 1; c <= kCols; ++c) {
                LONG at[2] = {r, c}, to[3] = {r, 0, c};
                void *src, *dst;
                SafeArrayPtrOfIndex(a, at, &src);
                SafeArrayPtrOfIndex(b, to, &dst);
                VariantCopy(static_cast<VARIANT*>(dst), static_cast<VARIANT*>(src));
            }
        // Only now is the two-dimensional array no longer needed as a source; a is then reused for
        // the array copied back, so every iteration begins with a live one.
        SafeArrayDestroy(a);
        SAFEARRAYBOUND two[2] = {{static_cast<ULONG>(rows), 1}, {kCols, 1}};
        a = SafeArrayCreate(VT_VARIANT, 2, two);
        for (LONG r = 1; r <= rows; ++r)
            for (LONG c = 1; c <= kCols; ++c) {
                LONG at[3] = {r, 0, c}, to[2] = {r, c};
                void *src, *dst;
                SafeArrayPtrOfIndex(b, at, &src);
                SafeArrayPtrOfIndex(a, to, &dst);
                VariantCopy(static_cast<VARIANT*>(dst), static_cast<VARIANT*>(src));
            }
        SafeArrayDestroy(b);
    }
    SafeArrayDestroy(a);
    ArrayStore::DestroyStore(&store);
}

// Element reads: the engine's Value against a direct PtrOfIndex + VariantCopy.
void BM_ReadElement(benchmark::State& state) {
    ArrayStore* store = MakeStore(16);
    VARIANT c = I4(7);
    // Stands in for the index arguments beyond the second, which a two-dimensional store does not
    // use.
    VARIANT m = Missing();
    unique_variant out;
    for (auto _ : state) {
        store->GetValue(3, c, m, m, m, m, m, m, m, m, out.put());
        benchmark::DoNotOptimize(out.get());
    }
    ArrayStore::DestroyStore(&store);
}

void BM_ReadElement_baseline(benchmark::State& state) {
    ArrayStore* store = MakeStore(16);
    // Borrowed, not copied: the store still owns this array, so there is no SafeArrayDestroy here
    // and the pointer must not be used after DestroyStore.
    SAFEARRAY* a = store->array;
    unique_variant out;
    for (auto _ : state) {
        // The same element that BM_ReadElement asks for, row 3 and column 7, so both read a string
        // of equal length.
        LONG at[2] = {3, 7};
        void* p = nullptr;
        SafeArrayPtrOfIndex(a, at, &p);
        VariantCopy(out.put(), static_cast<VARIANT*>(p));
        benchmark::DoNotOptimize(out.get());
    }
    ArrayStore::DestroyStore(&store);
}

// The ratio report pairs runs by name, so a baseline must be called after its engine benchmark
// plus _baseline and be registered with the same arguments; otherwise the pair is left out.
BENCHMARK(BM_ReDimGrowShrink)->Arg(100)->Arg(1000);
BENCHMARK(BM_ReDimGrowShrink_baseline)->Arg(100)->Arg(1000);
BENCHMARK(BM_InsertDeleteRow)->Arg(100)->Arg(1000);
BENCHMARK(BM_InsertDeleteRow_baseline)->Arg(100)->Arg(1000);
BENCHMARK(BM_InsertDeleteDim)->Arg(100)->Arg(1000);
BENCHMARK(BM_InsertDeleteDim_baseline)->Arg(100)->Arg(1000);
BENCHMARK(BM_ReadElement);
BENCHMARK(BM_ReadElement_baseline);

// Collects each run's time and prints engine / baseline ratios at the end.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            // Aggregates such as means and runs that failed are left out. If a name is reported
            // again, its latest time replaces the earlier one.
            if (run.run_type == Run::RT_Iteration && !run.error_occurred)
                times_[run.benchmark_name()] = run.GetAdjustedRealTime();
        }
    }
    void PrintRatios() const {
        std::printf("\nengine time / baseline time (lower is better):\n");
        for (const auto& [name, time] : times_) {
            std::string base = name;
            const auto slash = base.find('/');
            // The suffix goes before the argument: BM_InsertDeleteRow/100 becomes
            // BM_InsertDeleteRow_baseline/100. Without a slash, as in BM_ReadElement, it goes at
            // the end.
            base.insert(slash == std::string::npos ? base.size() : slash, "_baseline");
            const auto it = times_.find(base);
            // A baseline's own entry looks for a name with the suffix twice, finds none and is
            // skipped, as is an engine run whose baseline was filtered out on the command line.
            if (it == times_.end() || name == base) continue;
            std::printf("  %-32s %6.3f\n", name.c_str(), time / it->second);
        }
    }

private:
    // Keyed by full run name, argument included, so the ratios print in name order, not in order
    // of registration.
    std::map<std::string, double> times_;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // Must follow the run, because the times are collected only while the library reports to this
    // object.
    reporter.PrintRatios();
    benchmark::Shutdown();
    return 0;
}
