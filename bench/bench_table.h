// The benchmark table, written once for both builds. It drives an array
// through its members only (the IPlexum vtable under Wine, PlexumMembers in
// the native build, which have the same names and signatures) and sets each
// row beside a baseline doing the same work without the engine, measured in
// the same run:
//   reshapes          a memmove of the old array's bytes between two buffers
//                     that are already allocated and touched (memory speed);
//   element access    the call floor: a call with Value's signature through
//                     a function table whose body looks the element up in a
//                     plain vector and copies it with VariantCopy (itself
//                     set beside a bare VariantCopy);
//   appending         10,000 appends are the baseline of 160,000 (constant
//                     cost per append), and a vector's push_back of a
//                     VariantCopy the baseline of 10,000;
//   scale             the per-element time of the smallest array.
// Times are medians of a few repetitions; ratios are engine / baseline.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "bench/access_floor.h"
#include "platform/automation.h"
#include "tests/support/variants.h"

namespace bench {

using Bounds = std::vector<std::pair<LONG, LONG>>;  // (lower, upper), dimension 1 first

struct Options {
    bool quick = false;              // tiny sizes: a build check, not a measurement
    double appendBudgetSeconds = 30;  // the 160,000-append row stops once past this
    bool peakOnly = false;           // reshapes only, once each, for their peak memory
    bool accessOnly = false;         // element access only
};

// How much memory the platform's allocators hold, where the build can tell.
struct MemoryProbe {
    bool available = false;
    std::function<void()> resetPeak;    // the peak restarts at what is live now
    std::function<long long()> live;    // bytes live now
    std::function<long long()> peak;    // highest live bytes since resetPeak
    const char* what = "";
};

inline double Now() {
    using clock = std::chrono::steady_clock;
    return std::chrono::duration<double>(clock::now().time_since_epoch()).count();
}

inline double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

inline unsigned long long ElementsOf(const Bounds& b) {
    unsigned long long n = 1;
    for (const auto& d : b) n *= static_cast<unsigned long long>(d.second - d.first + 1);
    return n;
}

inline std::string ShapeName(const Bounds& b) {
    if (b.size() == 1) {
        const unsigned long long n = ElementsOf(b);
        unsigned long long m = n;
        int e = 0;
        while (m >= 10 && m % 10 == 0) {
            m /= 10;
            ++e;
        }
        return m == 1 && e >= 3 ? "1e" + std::to_string(e) : std::to_string(n);
    }
    std::string s;
    for (const auto& d : b) s += (s.empty() ? "" : "x") + std::to_string(d.second - d.first + 1);
    return s;
}

// One line of the table.
struct Line {
    std::string section, row, shape, baseline, unit;
    double engine = 0, base = 0;  // in `unit`
    std::string peak;             // peak memory over old + new array, when measured
    std::string note;
};

inline void PrintLine(const Line& l) {
    if (l.unit == "-") {  // a line that measures memory only
        std::printf("%-10s %-34s %-13s %14s %-30s %14s %9s %9s\n", l.section.c_str(), l.row.c_str(),
                    l.shape.c_str(), "-", l.baseline.c_str(), "-", "-", l.peak.c_str());
        std::fflush(stdout);
        return;
    }
    std::printf("%-10s %-34s %-13s %10.3f %-3s %-30s %10.3f %-3s %8.2fx %9s %s\n", l.section.c_str(),
                l.row.c_str(), l.shape.c_str(), l.engine, l.unit.c_str(), l.baseline.c_str(), l.base,
                l.unit.c_str(), l.base > 0 ? l.engine / l.base : 0.0, l.peak.c_str(), l.note.c_str());
    std::fflush(stdout);
}

inline void PrintHeader(const char* title) {
    std::printf("%s\n", title);
    std::printf("%-10s %-34s %-13s %14s %-30s %14s %9s %9s\n", "section", "row", "shape", "engine",
                "baseline", "baseline", "ratio", "peak");
    std::printf("%s\n", std::string(138, '-').c_str());
}

using testing_support::I4;
using testing_support::IntList;
using testing_support::Missing;
using testing_support::Str;

// The table over one kind of array face. Face has the IPlexum members;
// make() gives a new array without store, drop() ends it.
template <class Face>
class Table {
public:
    Table(Options options, std::function<Face*()> make, std::function<void(Face*)> drop,
          MemoryProbe probe)
        : o_(options), make_(std::move(make)), drop_(std::move(drop)), probe_(std::move(probe)) {}

    void Run() {
        if (o_.accessOnly) {
            Access();
            return;
        }
        Reshapes();
        if (o_.peakOnly) return;
        Access();
        Appending();
        Scale();
    }

    int failures() const { return failures_; }

private:
    // --- helpers through the face ------------------------------------------
    HRESULT ReDim(Face* f, const Bounds& b) {
        std::vector<LONG> pairs;
        for (const auto& d : b) {
            pairs.push_back(d.first);
            pairs.push_back(d.second);
        }
        SAFEARRAY* list = IntList(pairs);
        HRESULT hr = f->ReDim(&list);
        SafeArrayDestroy(list);
        return hr;
    }

    HRESULT Put(Face* f, const LONG* at, UINT dims, VARIANT value) {
        VARIANT r[9];
        for (UINT k = 0; k < 9; ++k) r[k] = k + 1 < dims ? I4(at[k + 1]) : Missing();
        return f->put_Value(at[0], r[0], r[1], r[2], r[3], r[4], r[5], r[6], r[7], r[8], value);
    }

    // A store of the shape whose elements are integers.
    Face* Filled(const Bounds& b) {
        Face* f = make_();
        Check(ReDim(f, b), "ReDim");
        std::vector<LONG> at(b.size());
        for (size_t d = 0; d < b.size(); ++d) at[d] = b[d].first;
        const unsigned long long n = ElementsOf(b);
        for (unsigned long long k = 0; k < n; ++k) {
            Put(f, at.data(), static_cast<UINT>(b.size()), I4(static_cast<LONG>(k)));
            for (size_t d = 0; d < b.size(); ++d) {  // dimension 1 fastest, as memory lies
                if (at[d] < b[d].second) {
                    ++at[d];
                    break;
                }
                at[d] = b[d].first;
            }
        }
        return f;
    }

    void Check(HRESULT hr, const char* what) {
        if (FAILED(hr)) {
            std::printf("  !! %s answered 0x%08lx\n", what, static_cast<unsigned long>(hr));
            ++failures_;
        }
    }

    int Reps() const { return o_.quick || o_.peakOnly ? 1 : 5; }

    // memmove of `bytes` between two touched buffers, median of a few.
    double MemmoveSeconds(size_t bytes) {
        std::vector<unsigned char> a(bytes, 1), b(bytes, 2);
        std::vector<double> t;
        for (int r = 0; r < Reps(); ++r) {
            const double t0 = Now();
            std::memmove(b.data(), a.data(), bytes);
            t.push_back(Now() - t0);
            a[r % bytes] = b[(r * 7) % bytes];  // keeps the copy observable
        }
        return Median(t);
    }

    // The peak over old + new array: what was live before already holds the
    // old array (and the little else the process keeps).
    std::string PeakOf(long long before, long long peak, unsigned long long newBytes) {
        if (!probe_.available) return "n/a";
        const double limit = static_cast<double>(before) + static_cast<double>(newBytes);
        char s[32];
        std::snprintf(s, sizeof s, "%.2f", static_cast<double>(peak) / limit);
        return s;
    }

    // --- reshapes -----------------------------------------------------------
    struct Step {
        const char* name;
        std::function<HRESULT(Face*)> call;
        Bounds after;  // the shape it leaves
    };

    // Runs `go` and then `back` (which restores the shape) a few times on one
    // filled array and prints a line for each against a memmove of the
    // array's bytes.
    void Pair(const char* section, const Bounds& shape, const Step& go, const Step& back) {
        Face* f = Filled(shape);
        const size_t bytes = static_cast<size_t>(ElementsOf(shape) * sizeof(VARIANT));
        const double mm = MemmoveSeconds(bytes);
        std::vector<double> tGo, tBack;
        std::string peakGo, peakBack;
        for (int r = 0; r < Reps(); ++r) {
            for (int which = 0; which < 2; ++which) {
                const Step& s = which == 0 ? go : back;
                const bool measurePeak = r == 0 && probe_.available;
                long long before = 0;
                if (measurePeak) {
                    before = probe_.live();
                    probe_.resetPeak();
                }
                const double t0 = Now();
                const HRESULT hr = s.call(f);
                const double t = Now() - t0;
                Check(hr, s.name);
                if (measurePeak) {
                    (which == 0 ? peakGo : peakBack) =
                        PeakOf(before, probe_.peak(), ElementsOf(s.after) * sizeof(VARIANT));
                }
                (which == 0 ? tGo : tBack).push_back(t);
            }
        }
        drop_(f);
        const std::string memmoveName = "memmove of the array's bytes";
        const char* unit = o_.peakOnly ? "-" : "ms";
        PrintLine({section, go.name, ShapeName(shape), memmoveName, unit, Median(tGo) * 1e3,
                   mm * 1e3, peakGo, ""});
        PrintLine({section, back.name, ShapeName(go.after), memmoveName, unit, Median(tBack) * 1e3,
                   mm * 1e3, peakBack, ""});
    }

    static Bounds With(Bounds b, size_t d, LONG lower, LONG upper) {
        b[d] = {lower, upper};
        return b;
    }

    void ReshapesOf(const Bounds& s) {
        const size_t last = s.size() - 1;
        const LONG mid1 = (s[0].first + s[0].second) / 2;
        const LONG midLast = (s[last].first + s[last].second) / 2;
        Bounds more = s;
        more.push_back({1, 1});
        Bounds grow1 = With(s, 0, s[0].first, s[0].second + 1);
        Bounds growLast = With(s, last, s[last].first, s[last].second + 1);
        Bounds front = s;
        front.insert(front.begin(), {1, 1});
        const SHORT dims = static_cast<SHORT>(s.size());

        Pair("ReDim", s, {"ReDim grow dimension 1 by one", [=](Face* f) { return ReDim(f, grow1); }, grow1},
             {"ReDim shrink dimension 1 by one", [=](Face* f) { return ReDim(f, s); }, s});
        if (s.size() > 1) {
            Pair("ReDim", s,
                 {"ReDim grow last dimension by one", [=](Face* f) { return ReDim(f, growLast); }, growLast},
                 {"ReDim shrink last dimension by one", [=](Face* f) { return ReDim(f, s); }, s});
        }
        Pair("ReDim", s, {"ReDim to one more dimension", [=](Face* f) { return ReDim(f, more); }, more},
             {"ReDim to one fewer dimension", [=](Face* f) { return ReDim(f, s); }, s});
        Pair("Insert", s,
             {"Insert middle of dimension 1", [=](Face* f) { return f->Insert(1, mid1); }, grow1},
             {"Delete middle of dimension 1", [=](Face* f) { return f->Delete(1, mid1); }, s});
        if (s.size() > 1) {
            Pair("Insert", s,
                 {"Insert middle of last dimension",
                  [=](Face* f) { return f->Insert(static_cast<SHORT>(last + 1), midLast); }, growLast},
                 {"Delete middle of last dimension",
                  [=](Face* f) { return f->Delete(static_cast<SHORT>(last + 1), midLast); }, s});
        }
        Pair("InsertDim", s, {"InsertDim in front (1 to 1)", [=](Face* f) { return f->InsertDim(1, 1, 1); }, front},
             {"DeleteDim in front", [=](Face* f) { return f->DeleteDim(1); }, s});
        Pair("InsertDim", s,
             {"InsertDim at the end (1 to 1)",
              [=](Face* f) { return f->InsertDim(static_cast<SHORT>(dims + 1), 1, 1); }, more},
             {"DeleteDim at the end", [=](Face* f) { return f->DeleteDim(static_cast<SHORT>(dims + 1)); }, s});
    }

    void Reshapes() {
        if (o_.quick) {
            ReshapesOf({{1, 20}, {1, 20}});
            ReshapesOf({{1, 5}, {1, 5}, {1, 5}});
            ReshapesOf({{1, 400}});
            return;
        }
        ReshapesOf({{1, 1000}, {1, 1000}});
        ReshapesOf({{1, 100}, {1, 100}, {1, 100}});
        ReshapesOf({{1, 1000000}});
    }

    // --- element access -----------------------------------------------------
    // Time per call of `body(k)` over k = 0 .. count-1 for each body, median
    // of a few, the repetitions of all interleaved so that the machine's
    // drift falls on every row alike.
    std::vector<double> PerCallInterleaved(
        unsigned long long count,
        const std::vector<std::function<void(unsigned long long)>>& bodies) {
        std::vector<std::vector<double>> t(bodies.size());
        const int reps = o_.quick ? 1 : 9;
        for (int r = 0; r < reps; ++r) {
            for (size_t b = 0; b < bodies.size(); ++b) {
                const double t0 = Now();
                for (unsigned long long k = 0; k < count; ++k) bodies[b](k);
                t[b].push_back((Now() - t0) / static_cast<double>(count));
            }
        }
        std::vector<double> medians;
        for (const auto& times : t) medians.push_back(Median(times));
        return medians;
    }

    void AccessOf(const Bounds& s, bool strings) {
        const LONG rows = s[0].second, cols = s[1].second;
        const unsigned long long n = ElementsOf(s);
        Face* f = make_();
        Check(ReDim(f, s), "ReDim");
        std::vector<VARIANT> plain(static_cast<size_t>(n));
        for (LONG j = 1; j <= cols; ++j)
            for (LONG i = 1; i <= rows; ++i) {
                VARIANT v = strings ? Str("element") : I4(i * 7 + j);
                LONG at[2] = {i, j};
                Put(f, at, 2, v);
                plain[static_cast<size_t>((j - 1) * rows + (i - 1))] = v;  // the vector owns v
            }
        const std::string kind = strings ? " (string)" : " (integer)";
        const std::string shape = ShapeName(s);
        VARIANT out;
        VariantInit(&out);
        VARIANT value = strings ? Str("written") : I4(5);
        const VARIANT m = Missing();
        auto at = [&](unsigned long long k, LONG* i, LONG* j) {
            *i = static_cast<LONG>(k % rows) + 1;
            *j = static_cast<LONG>(k / rows) + 1;
        };

        // The floor's loops are the members' own, the call aside.
        AccessFloor* floor = MakeAccessFloor(plain.data(), rows, cols);
        if (!floor) {
            ++failures_;
            return;
        }
        SAFEARRAY* list = IntList({1, 1});
        VARIANT* entries = nullptr;
        SafeArrayAccessData(list, reinterpret_cast<void**>(&entries));
        const std::vector<double> t = PerCallInterleaved(n, {
            [&](unsigned long long k) { VariantCopy(&out, &plain[static_cast<size_t>(k)]); },
            [&](unsigned long long k) { VariantCopy(&plain[static_cast<size_t>(k)], &value); },
            [&](unsigned long long k) {
                LONG i, j;
                at(k, &i, &j);
                VARIANT c = I4(j);
                VariantClear(&out);
                floor->get_Value(i, c, m, m, m, m, m, m, m, m, &out);
            },
            [&](unsigned long long k) {
                LONG i, j;
                at(k, &i, &j);
                floor->put_Value(i, I4(j), m, m, m, m, m, m, m, m, value);
            },
            [&](unsigned long long k) {
                LONG i, j;
                at(k, &i, &j);
                VARIANT c = I4(j);
                VariantClear(&out);
                f->get_Value(i, c, m, m, m, m, m, m, m, m, &out);
            },
            [&](unsigned long long k) {
                LONG i, j;
                at(k, &i, &j);
                f->put_Value(i, I4(j), m, m, m, m, m, m, m, m, value);
            },
            [&](unsigned long long k) {
                at(k, &V_I4(&entries[0]), &V_I4(&entries[1]));
                VariantClear(&out);
                f->Get(&out, &list);
            },
            [&](unsigned long long k) {
                at(k, &V_I4(&entries[0]), &V_I4(&entries[1]));
                f->Set(value, &list);
            },
        });
        SafeArrayUnaccessData(list);
        SafeArrayDestroy(list);
        floor->Release();
        const double copyRead = t[0], copyWrite = t[1], floorRead = t[2], floorWrite = t[3];
        const double valueRead = t[4], valueWrite = t[5], getRead = t[6], setWrite = t[7];

        const std::string copyName = "VariantCopy from a vector";
        const std::string intoName = "VariantCopy into a vector";
        const std::string floorReadName = "call floor read";
        const std::string floorWriteName = "call floor write";
        PrintLine({"Access", floorReadName + kind, shape, copyName, "ns", floorRead * 1e9, copyRead * 1e9, "", ""});
        PrintLine({"Access", floorWriteName + kind, shape, intoName, "ns", floorWrite * 1e9, copyWrite * 1e9, "", ""});
        PrintLine({"Access", "Value read" + kind, shape, floorReadName, "ns", valueRead * 1e9, floorRead * 1e9, "", ""});
        PrintLine({"Access", "Value write" + kind, shape, floorWriteName, "ns", valueWrite * 1e9, floorWrite * 1e9, "", ""});
        PrintLine({"Access", "Get read" + kind, shape, floorReadName, "ns", getRead * 1e9, floorRead * 1e9, "", ""});
        PrintLine({"Access", "Set write" + kind, shape, floorWriteName, "ns", setWrite * 1e9, floorWrite * 1e9, "", ""});

        VariantClear(&out);
        VariantClear(&value);
        for (VARIANT& v : plain) VariantClear(&v);
        drop_(f);
    }

    // A read of an element that holds an array costs the same wherever the
    // element lies: the last of a 1e6 store against the first, each a
    // small array of three VARIANTs among integers.
    void ArrayElementReads() {
        const LONG n = o_.quick ? 1000 : 1000000;
        Face* f = Filled({{1, n}});
        SAFEARRAYBOUND bound = {3, 0};
        VARIANT array;
        V_VT(&array) = VT_ARRAY | VT_VARIANT;
        V_ARRAY(&array) = SafeArrayCreate(VT_VARIANT, 1, &bound);
        const LONG first = 1, last = n;
        Check(Put(f, &first, 1, array), "Value write of an array");
        Check(Put(f, &last, 1, array), "Value write of an array");
        VariantClear(&array);
        const VARIANT m = Missing();
        VARIANT out;
        VariantInit(&out);
        auto read = [&](LONG at) {
            VariantClear(&out);
            Check(f->get_Value(at, m, m, m, m, m, m, m, m, m, &out), "Value read of an array");
        };
        const std::vector<double> t = PerCallInterleaved(o_.quick ? 10 : 1000, {
            [&](unsigned long long) { read(first); },
            [&](unsigned long long) { read(last); },
        });
        VariantClear(&out);
        drop_(f);
        PrintLine({"Access", "Value read of an array, last element", ShapeName({{1, n}}),
                   "the same, first element", "us", t[1] * 1e6, t[0] * 1e6, "", ""});
    }

    void Access() {
        if (o_.quick) {
            AccessOf({{1, 30}, {1, 30}}, false);
            AccessOf({{1, 30}, {1, 10}}, true);
            ArrayElementReads();
            return;
        }
        AccessOf({{1, 1000}, {1, 1000}}, false);
        AccessOf({{1, 1000}, {1, 100}}, true);
        ArrayElementReads();
    }

    // --- appending ----------------------------------------------------------
    // Seconds per append of `count` Inserts at the end of a 1-D array that
    // starts with one element, each followed by a write of the new element.
    // Stops early past the budget; *done tells how many were made.
    double AppendSeconds(LONG count, double budget, LONG* done) {
        Face* f = make_();
        Check(ReDim(f, {{1, 1}}), "ReDim");
        const VARIANT m = Missing();
        const double t0 = Now();
        LONG k = 1;
        for (; k < count; ++k) {
            if ((k & 1023) == 0 && Now() - t0 > budget) break;
            f->Insert(1, k + 1);
            f->put_Value(k + 1, m, m, m, m, m, m, m, m, m, I4(k));
        }
        const double t = Now() - t0;
        *done = k;
        LONG upper = 0;
        f->get_UpperBound(1, &upper);
        if (upper != k) {
            std::printf("  !! appending left %ld elements, not %ld\n", static_cast<long>(upper),
                        static_cast<long>(k));
            ++failures_;
        }
        drop_(f);
        return t / (k - 1);
    }

    void Appending() {
        const LONG small = o_.quick ? 200 : 10000;
        const LONG large = o_.quick ? 2000 : 160000;
        // The baseline of the small row: a vector that grows as vectors do.
        std::vector<double> tv;
        for (int r = 0; r < Reps(); ++r) {
            std::vector<VARIANT> v;
            const double t0 = Now();
            for (LONG k = 1; k < small; ++k) {
                VARIANT x = I4(k);
                v.emplace_back();
                VariantInit(&v.back());
                VariantCopy(&v.back(), &x);
            }
            tv.push_back((Now() - t0) / (small - 1));
        }
        LONG done = 0;
        const double perSmall = AppendSeconds(small, 1e9, &done);
        const double perLarge = AppendSeconds(large, o_.appendBudgetSeconds, &done);
        char note[96] = "";
        if (done < large) {
            std::snprintf(note, sizeof note, "stopped after %ld appends (%.0f s budget)",
                          static_cast<long>(done), o_.appendBudgetSeconds);
        }
        PrintLine({"Append", "Insert at the end + Value write", std::to_string(small),
                   "vector push_back + VariantCopy", "us", perSmall * 1e6, Median(tv) * 1e6, "", ""});
        PrintLine({"Append", "Insert at the end + Value write", std::to_string(large),
                   "the same, " + std::to_string(small) + " appends", "us", perLarge * 1e6,
                   perSmall * 1e6, "", note});
    }

    // --- scale --------------------------------------------------------------
    void Scale() {
        std::vector<LONG> sizes = o_.quick ? std::vector<LONG>{1000, 10000}
                                           : std::vector<LONG>{10000, 100000, 1000000, 10000000};
        double first = 0;
        for (LONG n : sizes) {
            Face* f = Filled({{1, n}});
            const LONG mid = n / 2;
            std::vector<double> t;
            const int reps = n >= 10000000 ? 3 : Reps();
            for (int r = 0; r < reps; ++r) {
                const double t0 = Now();
                Check(f->Insert(1, mid), "Insert");
                Check(f->Delete(1, mid), "Delete");
                t.push_back((Now() - t0) / 2 / n);
            }
            drop_(f);
            const double per = Median(t);
            if (first == 0) first = per;
            const double mm = MemmoveSeconds(static_cast<size_t>(n) * sizeof(VARIANT)) / n;
            char note[64];
            std::snprintf(note, sizeof note, "%.2fx memmove (%.3f ns per element)", per / mm, mm * 1e9);
            PrintLine({"Scale", "Insert/Delete middle, per element", ShapeName({{1, n}}),
                       "the same, " + ShapeName({{1, sizes[0]}}) + " elements", "ns", per * 1e9,
                       first * 1e9, "", note});
        }
    }

    Options o_;
    std::function<Face*()> make_;
    std::function<void(Face*)> drop_;
    MemoryProbe probe_;
    int failures_ = 0;
};

}  // namespace bench
