// The rows of Sort, Find, Transpose, Reverse and the ranges, written once
// for any face with the members of IPlexumArrays2 (FromArray, ToArray and
// the reorders, with PlexumMembers' names and signatures), each beside a
// baseline doing the same work without the engine, measured in the same
// run:
//   Sort of numbers   std::stable_sort of a std::vector<double>
//   Sort of strings   std::stable_sort of the same strings by code unit
//   Sort, text        std::stable_sort whose comparator asks the locale's
//                     comparison for every pair
//   Sort of rows      std::stable_sort of the key column + one memmove of
//                     the whole array
//   Transpose, Reverse, ranges   a memmove of the array's bytes
//   Find              a plain loop over the same VARIANTs comparing doubles
// The array is set anew (FromArray, not timed) before each timed call.
#pragma once

#include <algorithm>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "bench/bench_table.h"
#include "tests/support/variants.h"
#include "platform/text_order.h"

namespace bench {

// The locale's case-blind comparison of two texts, as a comparator would
// ask it for every pair.
inline int LocaleCompare(const std::u16string& a, const std::u16string& b) {
    const auto* x = reinterpret_cast<const OLECHAR*>(a.data());
    const auto* y = reinterpret_cast<const OLECHAR*>(b.data());
#ifdef _WIN32
    return CompareStringW(LOCALE_USER_DEFAULT, NORM_IGNORECASE, x, static_cast<int>(a.size()), y,
                          static_cast<int>(b.size())) - 2;
#else
    // Without a locale service the comparison is the one the keys give.
    BYTE kx[256], ky[256];
    UINT nx = 0, ny = 0;
    platform::TextSortKey(x, static_cast<UINT>(a.size()), kx, sizeof kx, &nx);
    platform::TextSortKey(y, static_cast<UINT>(b.size()), ky, sizeof ky, &ny);
    const int c = std::memcmp(kx, ky, nx < ny ? nx : ny);
    return c != 0 ? c : (nx < ny ? -1 : (nx > ny ? 1 : 0));
#endif
}

template <class Face>
class ReorderRows {
public:
    ReorderRows(Options options, std::function<Face*()> make, std::function<void(Face*)> drop)
        : o_(options), make_(std::move(make)), drop_(std::move(drop)) {}

    int failures() const { return failures_; }

    void Run() {
        const size_t big = o_.quick ? 2000 : 1000000;
        const size_t strings = o_.quick ? 500 : 100000;
        const size_t rows = o_.quick ? 300 : 100000;
        const LONG side = o_.quick ? 40 : 1000;
        SortDoubles(big);
        SortStrings(strings, false);
        SortStrings(strings, true);
        SortRows(rows, 10);
        Transpose(side);
        Reverse({{1, static_cast<LONG>(big)}}, 1);
        Reverse({{1, side}, {1, side}}, 2);
        FindAbsent(big);
        Ranges(side);
    }

private:
    int Repeats() const { return o_.quick ? 1 : 5; }

    static VARIANT Array(SAFEARRAY* sa) {
        VARIANT v;
        VariantInit(&v);
        V_VT(&v) = VT_ARRAY | VT_VARIANT;
        V_ARRAY(&v) = sa;
        return v;
    }

    // A safe array of the shape, element k made by fill(k).
    static SAFEARRAY* Made(const Bounds& shape, const std::function<void(size_t, VARIANT*)>& fill) {
        SAFEARRAYBOUND b[2];
        for (size_t d = 0; d < shape.size(); ++d) {
            b[d].lLbound = shape[d].first;
            b[d].cElements = static_cast<ULONG>(shape[d].second - shape[d].first + 1);
        }
        SAFEARRAY* sa = SafeArrayCreate(VT_VARIANT, static_cast<UINT>(shape.size()), b);
        auto* at = static_cast<VARIANT*>(sa->pvData);
        for (size_t k = 0; k < ElementsOf(shape); ++k) fill(k, &at[k]);
        return sa;
    }

    // Times call() on a face set from `source` before each repetition.
    double TimeOnFresh(const VARIANT& source, const std::function<HRESULT(Face&)>& call) {
        std::vector<double> t;
        for (int r = 0; r < Repeats(); ++r) {
            Face* face = make_();
            if (FAILED(face->FromArray(source))) ++failures_;
            const double start = Now();
            if (FAILED(call(*face))) ++failures_;
            t.push_back(Now() - start);
            drop_(face);
        }
        return Median(t);
    }

    static double TimeBaseline(int repeats, const std::function<void()>& prepare,
                               const std::function<void()>& work) {
        std::vector<double> t;
        for (int r = 0; r < repeats; ++r) {
            prepare();
            const double start = Now();
            work();
            t.push_back(Now() - start);
        }
        return Median(t);
    }

    // A memmove of `elements` VARIANTs between two buffers already touched.
    double Memmove(size_t elements) {
        std::vector<VARIANT> from(elements), to(elements);
        std::memset(static_cast<void*>(from.data()), 1, elements * sizeof(VARIANT));
        std::memset(static_cast<void*>(to.data()), 2, elements * sizeof(VARIANT));
        return TimeBaseline(Repeats(), [] {}, [&] {
            std::memmove(static_cast<void*>(to.data()), from.data(), elements * sizeof(VARIANT));
        });
    }

    void Print(const char* row, const std::string& shape, const char* baseline, double engine, double base) {
        PrintLine({"Reorder", row, shape, baseline, "ms", engine * 1e3, base * 1e3, "", ""});
    }

    void SortDoubles(size_t n) {
        std::mt19937_64 rng(1);
        std::uniform_real_distribution<double> value(-1e6, 1e6);
        std::vector<double> values(n);
        for (double& v : values) v = value(rng);
        platform::unique_variant source(testing_support::Owned(Array(Made({{1, static_cast<LONG>(n)}}, [&](size_t k, VARIANT* v) {
            V_VT(v) = VT_R8;
            V_R8(v) = values[k];
        }))));
        const double engine = TimeOnFresh(*source.get(), [](Face& f) {
            return f.Sort(Missing(), Missing(), Missing(), Missing());
        });
        std::vector<double> work;
        const double base = TimeBaseline(Repeats(), [&] { work = values; },
                                         [&] { std::stable_sort(work.begin(), work.end()); });
        Print("Sort, random Doubles", ShapeName({{1, static_cast<LONG>(n)}}), "std::stable_sort of doubles", engine, base);
    }

    void SortStrings(size_t n, bool text) {
        std::mt19937 rng(2);
        std::uniform_int_distribution<int> letter(0, 51);
        std::vector<std::u16string> values(n);
        for (auto& s : values) {
            for (int k = 0; k < 10; ++k) {
                const int c = letter(rng);
                s.push_back(static_cast<char16_t>(c < 26 ? 'a' + c : 'A' + c - 26));
            }
        }
        platform::unique_variant source(testing_support::Owned(Array(Made({{1, static_cast<LONG>(n)}}, [&](size_t k, VARIANT* v) {
            V_VT(v) = VT_BSTR;
            V_BSTR(v) = SysAllocStringLen(reinterpret_cast<const OLECHAR*>(values[k].data()), 10);
        }))));
        const double engine = TimeOnFresh(*source.get(), [&](Face& f) {
            return f.Sort(Missing(), Missing(), Missing(), I4(text ? 1 : 0));
        });
        std::vector<std::u16string> work;
        const double base = TimeBaseline(Repeats(), [&] { work = values; }, [&] {
            if (text) {
                std::stable_sort(work.begin(), work.end(), [](const std::u16string& a, const std::u16string& b) {
                    return LocaleCompare(a, b) < 0;
                });
            } else {
                std::stable_sort(work.begin(), work.end());
            }
        });
        Print(text ? "Sort, 10-char strings, text" : "Sort, 10-char strings, binary",
              ShapeName({{1, static_cast<LONG>(n)}}),
              text ? "stable_sort, locale compare/pair" : "stable_sort by code unit", engine, base);
    }

    void SortRows(size_t n, LONG columns) {
        std::mt19937_64 rng(3);
        std::uniform_real_distribution<double> value(0, 1e6);
        const Bounds shape = {{1, static_cast<LONG>(n)}, {1, columns}};
        std::vector<double> keys(n);
        platform::unique_variant source(testing_support::Owned(Array(Made(shape, [&](size_t k, VARIANT* v) {
            V_VT(v) = VT_R8;
            V_R8(v) = value(rng);
            if (k < n) keys[k] = V_R8(v);  // column 1
        }))));
        const double engine = TimeOnFresh(*source.get(), [](Face& f) {
            return f.Sort(I4(1), I4(1), Missing(), Missing());
        });
        const size_t all = n * static_cast<size_t>(columns);
        std::vector<double> work;
        std::vector<VARIANT> from(all), to(all);
        std::memset(static_cast<void*>(from.data()), 1, all * sizeof(VARIANT));
        std::memset(static_cast<void*>(to.data()), 2, all * sizeof(VARIANT));
        const double base = TimeBaseline(Repeats(), [&] { work = keys; }, [&] {
            std::stable_sort(work.begin(), work.end());
            std::memmove(static_cast<void*>(to.data()), from.data(), all * sizeof(VARIANT));
        });
        Print("Sort, rows by a numeric column", ShapeName(shape), "stable_sort keys + memmove", engine, base);
    }

    static SAFEARRAY* Numbers(const Bounds& shape) {
        return Made(shape, [](size_t k, VARIANT* v) {
            V_VT(v) = VT_R8;
            V_R8(v) = static_cast<double>(k);
        });
    }

    void Transpose(LONG side) {
        const Bounds shape = {{1, side}, {1, side}};
        platform::unique_variant source(testing_support::Owned(Array(Numbers(shape))));
        const double engine = TimeOnFresh(*source.get(), [](Face& f) { return f.Transpose(Missing(), Missing()); });
        Print("Transpose", ShapeName(shape), "memmove of the array", engine, Memmove(ElementsOf(shape)));
    }

    void Reverse(const Bounds& shape, LONG dimension) {
        platform::unique_variant source(testing_support::Owned(Array(Numbers(shape))));
        const double engine = TimeOnFresh(*source.get(), [&](Face& f) { return f.Reverse(I4(dimension)); });
        Print(dimension == 1 ? "Reverse, dimension 1" : "Reverse, dimension 2", ShapeName(shape),
              "memmove of the array", engine, Memmove(ElementsOf(shape)));
    }

    void FindAbsent(size_t n) {
        const Bounds shape = {{1, static_cast<LONG>(n)}};
        platform::unique_variant source(testing_support::Owned(Array(Numbers(shape))));
        platform::unique_variant absent;
        V_VT(absent.get()) = VT_R8;
        V_R8(absent.get()) = -1.5;
        const double engine = TimeOnFresh(*source.get(), [&](Face& f) {
            VARIANT found;
            VariantInit(&found);
            const HRESULT hr = f.Find(*absent.get(), Missing(), Missing(), Missing(), &found);
            return SUCCEEDED(hr) && V_VT(&found) == VT_NULL ? S_OK : E_FAIL;
        });
        const auto* elements = static_cast<const VARIANT*>(V_ARRAY(source.get())->pvData);
        volatile size_t sink = 0;
        const double base = TimeBaseline(Repeats(), [] {}, [&] {
            size_t k = 0;
            for (; k < n; ++k) {
                if (V_VT(&elements[k]) == VT_R8 && V_R8(&elements[k]) == -1.5) break;
            }
            sink = k;
        });
        (void)sink;
        Print("Find, absent Double", ShapeName(shape), "loop comparing the doubles", engine, base);
    }

    // Inserting `side` rows at the front of side x side and deleting them
    // again, on one array (as the table's Insert rows go and come back): the
    // baseline is a memmove of the larger array, the one both calls move
    // from or to.
    void Ranges(LONG side) {
        const Bounds shape = {{1, side}, {1, side}};
        platform::unique_variant source(testing_support::Owned(Array(Numbers(shape))));
        Face* face = make_();
        if (FAILED(face->FromArray(*source.get()))) ++failures_;
        std::vector<double> in, out;
        for (int r = 0; r < Repeats() + 1; ++r) {
            double start = Now();
            if (FAILED(face->InsertRange(1, 1, side))) ++failures_;
            in.push_back(Now() - start);
            start = Now();
            if (FAILED(face->DeleteRange(1, 1, side))) ++failures_;
            out.push_back(Now() - start);
        }
        drop_(face);
        const double base = Memmove(2 * ElementsOf(shape));
        Print("InsertRange, side rows at the front", ShapeName(shape), "memmove of the larger array", Median(in), base);
        Print("DeleteRange, the same rows", ShapeName({{1, 2 * side}, {1, side}}), "memmove of the larger array",
              Median(out), base);
    }

    Options o_;
    std::function<Face*()> make_;
    std::function<void(Face*)> drop_;
    int failures_ = 0;
};

}  // namespace bench
