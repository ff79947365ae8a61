// Random sequences of member calls, each checked against a plain model of the
// array: after every call the result code must be the model's, and every
// position of the store's array, read straight from the platform, must hold
// what the model says, down to the very string and object each element was
// given. Objects are counting unknowns, so an element that is duplicated,
// lost or leaked shows in its reference count.
//
// The calls are chosen from a seed (the random test) or from a fuzzer's bytes.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "object/plexum_members.h"
#include "support/store_of_members.h"
#include "support/reshape_model.h"
#include "support/array_model.h"
#include "support/counting_unknown.h"
#include "support/variants.h"
#include "support/element_access.h"

namespace random_ops {

using namespace testing_support;

constexpr LONGLONG Int32Max = 0x7FFFFFFF;
constexpr LONGLONG Int32Min = -Int32Max - 1;

// The choices of a sequence: splitmix64 from a seed, the same numbers from
// every compiler and standard library, or a fuzzer's bytes (two per number,
// 0 once they run out).
class Rng {
public:
    explicit Rng(uint64_t seed) : state_(seed) {}
    Rng(const uint8_t* data, size_t size) : bytes_(data), left_(size), fromBytes_(true) {}
    bool Exhausted() const { return fromBytes_ && left_ == 0; }
    uint64_t Next() {
        if (fromBytes_) {
            uint64_t v = 0;
            for (int k = 0; k < 2 && left_ > 0; ++k, ++bytes_, --left_) v = v << 8 | *bytes_;
            return v;
        }
        uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    LONGLONG Range(LONGLONG lo, LONGLONG hi) {  // inclusive
        return lo + static_cast<LONGLONG>(Next() % static_cast<uint64_t>(hi - lo + 1));
    }
    bool Chance(int percent) { return Range(1, 100) <= percent; }

private:
    uint64_t state_ = 0;
    const uint8_t* bytes_ = nullptr;
    size_t left_ = 0;
    bool fromBytes_ = false;
};

inline LONG Clamp32(LONGLONG v) { return static_cast<LONG>(std::min(Int32Max, std::max(Int32Min, v))); }

// --- arguments ----------------------------------------------------------------

// An index or bound argument as a client may pass it, and what the store
// must make of it.
struct Arg {
    enum Kind { Int, Short, Digits, ByRef, NotANumber, TooBig, Omitted } kind = Int;
    LONG value = 0;

    HRESULT Converted(LONG* out) const {
        switch (kind) {
            case Omitted: return DISP_E_PARAMNOTFOUND;
            case NotANumber: return DISP_E_TYPEMISMATCH;
            case TooBig: return DISP_E_OVERFLOW;
            default: *out = value; return S_OK;
        }
    }
    std::string Text() const {
        switch (kind) {
            case Int: return std::to_string(value);
            case Short: return "i2:" + std::to_string(value);
            case Digits: return "\"" + std::to_string(value) + "\"";
            case ByRef: return "&" + std::to_string(value);
            case NotANumber: return "\"x\"";
            case TooBig: return "\"4294967296\"";
            case Omitted: return "-";
        }
        return "?";
    }
};

inline std::string ArgsText(const std::vector<Arg>& args) {
    std::string s;
    for (const Arg& a : args) s += (s.empty() ? "" : ",") + a.Text();
    return s;
}

// The VARIANTs made from arguments, owned until the call is over.
class ArgVariants {
public:
    ArgVariants() = default;
    ArgVariants(const ArgVariants&) = delete;
    ArgVariants& operator=(const ArgVariants&) = delete;
    ~ArgVariants() {
        for (VARIANT& v : owned_) VariantClear(&v);
    }

    VARIANT Make(const Arg& a) {
        switch (a.kind) {
            case Arg::Int: return Keep(I4(a.value));
            case Arg::Short: {
                VARIANT v = Empty();
                V_VT(&v) = VT_I2;
                V_I2(&v) = static_cast<SHORT>(a.value);
                return Keep(v);
            }
            case Arg::Digits: return Keep(Str(std::to_string(a.value)));
            case Arg::ByRef: return Keep(testing_support::ByRef(&Keep(I4(a.value))));
            case Arg::NotANumber: return Keep(Str("x"));
            case Arg::TooBig: return Keep(Str("4294967296"));
            case Arg::Omitted: return Keep(Missing());
        }
        return Keep(Missing());
    }

    // A list of VARIANTs as a parameter array delivers it, or, to be refused,
    // one of two dimensions.
    SAFEARRAY* List(const std::vector<Arg>& args, LONG lower, bool twoDims) {
        const ULONG n = static_cast<ULONG>(args.size());
        if (twoDims) {
            SAFEARRAYBOUND bounds[2] = {{std::max<ULONG>(n, 1), lower}, {1, 0}};
            return Own(SafeArrayCreate(VT_VARIANT, 2, bounds));
        }
        SAFEARRAY* list = Own(SafeArrayCreateVector(VT_VARIANT, lower, n));
        for (ULONG k = 0; k < n; ++k) {
            LONG at = lower + static_cast<LONG>(k);
            VARIANT v = Make(args[k]);
            PutVariant(list, &at, &v);  // copies; a reference stays one
        }
        return list;
    }

    // A variable holding `v` (given over) for as long as the call.
    VARIANT& Hold(VARIANT v) { return Keep(v); }

private:
    VARIANT& Keep(VARIANT v) {
        owned_.push_back(v);
        return owned_.back();
    }
    SAFEARRAY* Own(SAFEARRAY* list) {
        VARIANT v = Empty();
        V_VT(&v) = VT_ARRAY | VT_VARIANT;
        V_ARRAY(&v) = list;
        Keep(v);
        return list;
    }
    std::deque<VARIANT> owned_;  // a deque: referenced values keep their address
};

// An index list or the bound pairs of ReDim.
struct ListArgs {
    std::vector<Arg> entries;
    LONG lower = 0;
    bool twoDims = false;

    std::string Text() const {
        std::string s = "[" + ArgsText(entries) + "]";
        if (lower != 0) s += "@" + std::to_string(lower);
        if (twoDims) s += "(2-D)";
        return s;
    }
};

// Value's nine optional indices: those given, then omitted ones.
struct RestArgs {
    VARIANT v[9];
};
inline RestArgs MakeRest(ArgVariants& vars, const std::vector<Arg>& rest) {
    RestArgs r;
    for (size_t k = 0; k < 9; ++k) r.v[k] = vars.Make(k < rest.size() ? rest[k] : Arg{Arg::Omitted, 0});
    return r;
}

// --- the model ----------------------------------------------------------------

using Vector10 = std::vector<LONG>;  // an index vector, 10 entries

using reshape_model::CountOf;

// The members' state: no store until the first ReDim, then the array of the
// one reshape model. Element meanings: "s:<tag>" for a string, "u:<k>" for
// counting unknown k.
struct Model {
    bool hasStore = false;
    reshape_model::Model array{false, {}, {}};
    SHORT autoReDim = 1;

    LONG Dims() const { return array.Dims(); }
};

// The position that an index vector names, or false when it names none.
inline bool Locate(const Model& m, const Vector10& index, Index* at) {
    if (!m.array.hasArray) return false;
    at->assign(index.begin(), index.begin() + static_cast<long>(m.array.shape.size()));
    return reshape_model::Inside(*at, m.array.shape);
}

// Value's indices: the first as given, then one for each other dimension
// the array has (surplus ones are not looked at), 0 when omitted; the first
// that does not convert is the answer.
inline HRESULT ValueIndex(const Model& m, LONG index1, const std::vector<Arg>& rest,
                          Vector10* index) {
    index->assign(MaxDimensions, 0);
    (*index)[0] = index1;
    for (size_t k = 0; k < rest.size() && static_cast<LONG>(k + 1) < m.Dims(); ++k) {
        LONG v = 0;
        const HRESULT hr = rest[k].Converted(&v);
        if (hr == DISP_E_PARAMNOTFOUND) continue;
        if (FAILED(hr)) return hr;
        (*index)[k + 1] = v;
    }
    return S_OK;
}

// An index list: E_INVALIDARG when it is no list, DISP_E_BADPARAMCOUNT past
// ten entries; otherwise one entry for each dimension the array has, as for
// Value.
inline HRESULT ListIndex(const Model& m, const ListArgs& list, Vector10* index) {
    if (list.twoDims) return E_INVALIDARG;
    if (list.entries.size() > MaxDimensions) return DISP_E_BADPARAMCOUNT;
    index->assign(MaxDimensions, 0);
    for (size_t k = 0; k < list.entries.size() && static_cast<LONG>(k) < m.Dims(); ++k) {
        LONG v = 0;
        const HRESULT hr = list.entries[k].Converted(&v);
        if (hr == DISP_E_PARAMNOTFOUND) continue;
        if (FAILED(hr)) return hr;
        (*index)[k] = v;
    }
    return S_OK;
}

// ReDim's bound pairs as the store reads them, then the model's ReDim.
inline HRESULT ModelReDim(Model& m, const ListArgs& list) {
    if (list.twoDims || list.entries.size() % 2 != 0) return E_INVALIDARG;
    if (list.entries.size() / 2 > MaxDimensions) return DISP_E_BADINDEX;
    std::vector<LONG> bounds;
    for (const Arg& a : list.entries) {
        LONG v = 1;  // an omitted bound counts as 1
        const HRESULT hr = a.Converted(&v);
        if (FAILED(hr) && hr != DISP_E_PARAMNOTFOUND) return hr;
        bounds.push_back(v);
    }
    std::vector<std::pair<LONG, LONG>> pairs;
    for (size_t k = 0; k + 1 < bounds.size(); k += 2) pairs.emplace_back(bounds[k], bounds[k + 1]);
    const HRESULT hr = reshape_model::ReDim(m.array, pairs);
    if (SUCCEEDED(hr)) m.hasStore = true;
    return hr;
}

// --- one sequence -------------------------------------------------------------

inline std::string Hex(HRESULT hr) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08lX",
                  static_cast<unsigned long>(static_cast<uint32_t>(hr)));
    return text;
}

class Sequence {
public:
    explicit Sequence(const Rng& rng) : rng_(rng), object_(new PlexumMembers) {}
    Sequence(const Sequence&) = delete;
    Sequence& operator=(const Sequence&) = delete;
    ~Sequence() {
        object_.reset();
        for (CountingUnknown* u : pool_) u->Release();
    }

    // The first mismatch, with the calls that led to it; "" when there is none.
    std::string Run(int calls) {
        for (int call = 0; call < calls && !rng_.Exhausted(); ++call) {
            std::string mismatch = Step();
            if (mismatch.empty()) mismatch = Compare();
            if (!mismatch.empty()) return Report(call, mismatch);
        }
        // With the object gone, only the test's own references are left.
        object_.reset();
        for (size_t k = 0; k < pool_.size(); ++k) {
            if (pool_[k]->refs() != 1) {
                return Report(static_cast<int>(log_.size()),
                              "after destruction unknown #" + std::to_string(k) + " has " +
                                  std::to_string(pool_[k]->refs()) + " references, not 1");
            }
        }
        return "";
    }

private:
    std::string Report(int call, const std::string& mismatch) const {
        std::string s = "call " + std::to_string(call) + ": " + mismatch + "\ncalls so far:\n";
        for (size_t k = 0; k < log_.size(); ++k) s += "  " + std::to_string(k) + ": " + log_[k] + "\n";
        return s;
    }

    static std::string Answer(HRESULT got, HRESULT want) {
        return got == want ? "" : "answered " + Hex(got) + ", the model " + Hex(want);
    }

    // --- generating arguments ---

    // An index near the bounds of dimension d (1-based), mostly inside.
    LONG NearIndex(LONG d) {
        if (d < 1 || d > model_.Dims()) return static_cast<LONG>(rng_.Range(-3, 4));
        const Dim& dim = model_.array.shape[static_cast<size_t>(d - 1)];
        if (dim.upper >= dim.lower && rng_.Chance(92)) {
            const LONGLONG offset = rng_.Range(0, std::min<LONGLONG>(CountOf(dim) - 1, 7));
            if (CountOf(dim) > 8 && rng_.Chance(50)) return Clamp32(dim.upper - offset);
            return Clamp32(dim.lower + offset);
        }
        return Clamp32(rng_.Chance(50) ? dim.lower - rng_.Range(1, 2)
                                       : static_cast<LONGLONG>(dim.upper) + rng_.Range(1, 2));
    }

    Arg Convertible(LONG value) {
        Arg a;
        a.value = value;
        const LONGLONG pick = rng_.Range(1, 100);
        if (pick <= 8 && value >= -32768 && value <= 32767) {
            a.kind = Arg::Short;
        } else if (pick <= 16) {
            a.kind = Arg::Digits;
        } else if (pick <= 22) {
            a.kind = Arg::ByRef;
        }
        return a;
    }

    // Mostly a convertible index; now and then one that is omitted or will
    // not convert.
    Arg IndexArg(LONG value) {
        const LONGLONG pick = rng_.Range(1, 100);
        if (pick <= 2) return Arg{Arg::NotANumber, 0};
        if (pick <= 4) return Arg{Arg::Omitted, 0};
        if (pick <= 5) return Arg{Arg::TooBig, 0};
        return Convertible(value);
    }

    // How many indices a call gives: mostly one per dimension.
    size_t IndexCount() {
        const LONG dims = model_.Dims();
        if (rng_.Chance(85) && dims > 0) return static_cast<size_t>(dims);
        return static_cast<size_t>(rng_.Range(0, std::min<LONG>(dims + 1, MaxDimensions)));
    }

    ListArgs IndexList() {
        ListArgs list;
        size_t n = IndexCount();
        if (rng_.Chance(3)) n = static_cast<size_t>(rng_.Range(11, 12));  // past the tenth
        for (size_t k = 0; k < n; ++k) list.entries.push_back(IndexArg(NearIndex(static_cast<LONG>(k + 1))));
        if (rng_.Chance(20)) list.lower = static_cast<LONG>(rng_.Range(-2, 3));
        list.twoDims = rng_.Chance(3);
        return list;
    }

    ListArgs BoundPairs() {
        std::vector<std::pair<LONGLONG, LONGLONG>> pairs;  // lower, upper
        const LONGLONG pick = rng_.Range(1, 100);
        if (pick <= 2) {
            // Counts whose product no array can hold, unless one is empty.
            pairs = {{1, 70000}, {1, 70000}};
            if (rng_.Chance(50)) {
                pairs.insert(pairs.begin() + rng_.Range(0, 2), {1, 0});
            }
        } else {
            LONGLONG n = rng_.Range(1, 4);
            if (pick <= 6) n = 0;
            else if (pick <= 10) n = 10;
            else if (pick <= 12) n = 11;
            else if (pick <= 22 && model_.Dims() > 0) n = model_.Dims();
            for (LONGLONG k = 0; k < n; ++k) {
                const LONGLONG lower = rng_.Range(-3, 4);
                LONGLONG count = n >= 10 ? (rng_.Chance(90) ? 1 : 2) : rng_.Range(1, 3);
                if (rng_.Chance(8)) count = 0;
                if (rng_.Chance(4)) count = rng_.Range(-3, -1);
                pairs.emplace_back(lower, lower + count - 1);
                if (rng_.Chance(3)) {
                    // Bounds at the ends of the 32-bit range.
                    pairs.back() = rng_.Chance(50)
                                       ? std::make_pair(Int32Max - rng_.Range(0, 2), Int32Max - rng_.Range(0, 2))
                                       : std::make_pair(Int32Min, Int32Min + rng_.Range(0, 1));
                    if (rng_.Chance(20)) pairs.back() = {Int32Min, Int32Max};
                }
            }
        }
        ListArgs list;
        for (const auto& [lower, upper] : pairs) {
            for (LONGLONG bound : {lower, upper}) {
                const LONGLONG kind = rng_.Range(1, 100);
                if (kind <= 3) {
                    list.entries.push_back(Arg{Arg::Omitted, 0});
                } else if (kind <= 4) {
                    list.entries.push_back(Arg{Arg::NotANumber, 0});
                } else if (kind <= 5) {
                    list.entries.push_back(Arg{Arg::TooBig, 0});
                } else {
                    list.entries.push_back(Convertible(static_cast<LONG>(bound)));
                }
            }
        }
        if (rng_.Chance(4)) list.entries.push_back(Convertible(static_cast<LONG>(rng_.Range(-3, 4))));
        if (rng_.Chance(10)) list.lower = static_cast<LONG>(rng_.Range(-2, 3));
        list.twoDims = rng_.Chance(2);
        return list;
    }

    // A dimension number: mostly one of the array's, now and then none.
    SHORT DimensionArg() {
        const LONG dims = model_.Dims();
        if (dims > 0 && rng_.Chance(85)) return static_cast<SHORT>(rng_.Range(1, dims));
        static const SHORT others[] = {0, -1, -32768, 32767};
        if (rng_.Chance(70)) return static_cast<SHORT>(dims + rng_.Range(1, 2));
        return others[rng_.Range(0, 3)];
    }

    // A fresh value: a uniquely tagged string or a new counting unknown,
    // passed directly or by reference; now and then an empty one.
    struct Value {
        VARIANT variant;       // what is passed; owned by the Sequence's ArgVariants
        std::string meaning;   // "" for empty
        std::string text;
    };
    Value NewValue(VARIANT* target) {
        Value v{Empty(), "", "empty"};
        const LONGLONG pick = rng_.Range(1, 100);
        if (pick <= 55) {
            const std::string tag = "t" + std::to_string(++written_);
            *target = Str(tag);
            v.meaning = "s:" + tag;
            v.text = "\"" + tag + "\"";
        } else if (pick <= 95) {
            pool_.push_back(CountingUnknown::Create());
            *target = Unk(pool_.back());
            v.meaning = "u:" + std::to_string(pool_.size() - 1);
            v.text = "unknown #" + std::to_string(pool_.size() - 1);
        }
        v.variant = *target;
        if (rng_.Chance(10)) {
            v.variant = testing_support::ByRef(target);
            v.text = "&" + v.text;
        }
        return v;
    }

    // --- the calls ---

    std::string Step() {
        static const int weights[] = {8, 22, 8, 12, 6, 10, 10, 7, 6, 2, 4, 6, 5, 5, 6};
        int total = 0;
        for (int w : weights) total += w;
        LONGLONG pick = rng_.Range(1, total);
        if (!model_.hasStore && rng_.Chance(60)) pick = 1;  // get going
        int call = 0;
        while (pick > weights[call]) pick -= weights[call++];
        switch (call) {
            case 0: return CallReDim();
            case 1: return CallPutValue();
            case 2: return CallGetValue();
            case 3: return CallSet();
            case 4: return CallGet();
            case 5: return CallInsert();
            case 6: return CallDelete();
            case 7: return CallInsertDim();
            case 8: return CallDeleteDim();
            case 9: return CallClear();
            case 10: return CallPutAutoReDim();
            case 11: return CallReadBounds();
            case 12: return CallFill();
            case 13: return CallToArray();
            default: return CallFromArray();
        }
    }

    std::string CallReDim() {
        const ListArgs pairs = BoundPairs();
        log_.push_back("ReDim" + pairs.Text());
        ArgVariants vars;
        SAFEARRAY* list = vars.List(pairs.entries, pairs.lower, pairs.twoDims);
        const HRESULT got = object_->ReDim(&list);
        HRESULT want = ModelReDim(model_, pairs);
        return Answer(got, want);
    }

    // After a value entered the array at `at`, the string it holds there is
    // the one every later check expects.
    void Remember(const Value& v, const Index& at) {
        if (v.meaning.empty()) {
            model_.array.tags.erase(at);
            return;
        }
        model_.array.tags[at] = v.meaning;
        if (v.meaning[0] == 's') {
            if (VARIANT* element = ElementOf(store()->Descriptor(), at)) {
                if (V_VT(element) == VT_BSTR) strings_[v.meaning] = V_BSTR(element);
            }
        }
    }

    // What Value answers for these indices, and the element they name.
    HRESULT ValueWanted(LONG index1, const std::vector<Arg>& rest, Index* at) const {
        if (!model_.hasStore) return DISP_E_BADINDEX;
        Vector10 index;
        const HRESULT loaded = ValueIndex(model_, index1, rest, &index);
        if (FAILED(loaded)) return loaded;
        return Locate(model_, index, at) ? S_OK : DISP_E_BADINDEX;
    }

    std::string CallPutValue() {
        ArgVariants vars;
        const size_t n = IndexCount();
        const LONG index1 = NearIndex(1);
        std::vector<Arg> rest;
        for (size_t k = 1; k < n; ++k) rest.push_back(IndexArg(NearIndex(static_cast<LONG>(k + 1))));
        VARIANT target = Empty();
        const Value value = NewValue(&target);
        log_.push_back("Value(" + std::to_string(index1) + (rest.empty() ? "" : "," + ArgsText(rest)) +
                       ") = " + value.text);
        const RestArgs r = MakeRest(vars, rest);
        const HRESULT got = object_->put_Value(index1, r.v[0], r.v[1], r.v[2], r.v[3], r.v[4], r.v[5],
                                               r.v[6], r.v[7], r.v[8], value.variant);
        VariantClear(&target);
        Index at;
        const HRESULT want = ValueWanted(index1, rest, &at);
        if (want == S_OK && got == S_OK) Remember(value, at);
        return Answer(got, want);
    }

    std::string CallGetValue() {
        ArgVariants vars;
        const size_t n = IndexCount();
        const LONG index1 = NearIndex(1);
        std::vector<Arg> rest;
        for (size_t k = 1; k < n; ++k) rest.push_back(IndexArg(NearIndex(static_cast<LONG>(k + 1))));
        log_.push_back("read Value(" + std::to_string(index1) +
                       (rest.empty() ? "" : "," + ArgsText(rest)) + ")");
        const RestArgs r = MakeRest(vars, rest);
        unique_variant out = Owned(Str("junk"));
        const HRESULT got = object_->get_Value(index1, r.v[0], r.v[1], r.v[2], r.v[3], r.v[4], r.v[5],
                                               r.v[6], r.v[7], r.v[8], out.get());
        Index at;
        const HRESULT want = ValueWanted(index1, rest, &at);
        std::string mismatch = Answer(got, want);
        if (mismatch.empty()) mismatch = CheckRead(*out.get(), want == S_OK ? &at : nullptr);
        return mismatch;
    }

    std::string CallSet() {
        ArgVariants vars;
        const ListArgs indices = IndexList();
        VARIANT target = Empty();
        const Value value = NewValue(&target);
        log_.push_back("Set(" + value.text + ", " + indices.Text() + ")");
        SAFEARRAY* list = vars.List(indices.entries, indices.lower, indices.twoDims);
        const HRESULT got = object_->Set(value.variant, &list);
        VariantClear(&target);
        HRESULT want = DISP_E_BADINDEX;
        Vector10 index;
        Index at;
        if (model_.hasStore) {
            want = ListIndex(model_, indices, &index);
            if (SUCCEEDED(want)) want = Locate(model_, index, &at) ? S_OK : DISP_E_BADINDEX;
        }
        if (want == S_OK && got == S_OK) Remember(value, at);
        return Answer(got, want);
    }

    std::string CallGet() {
        ArgVariants vars;
        const ListArgs indices = IndexList();
        log_.push_back("Get(" + indices.Text() + ")");
        SAFEARRAY* list = vars.List(indices.entries, indices.lower, indices.twoDims);
        unique_variant out = Owned(Str("junk"));
        const HRESULT got = object_->Get(out.get(), &list);
        HRESULT want = DISP_E_BADINDEX;
        Vector10 index;
        Index at;
        if (model_.hasStore) {
            want = ListIndex(model_, indices, &index);
            if (SUCCEEDED(want)) want = Locate(model_, index, &at) ? S_OK : DISP_E_BADINDEX;
        }
        std::string mismatch = Answer(got, want);
        if (mismatch.empty()) mismatch = CheckRead(*out.get(), want == S_OK ? &at : nullptr);
        return mismatch;
    }

    // A read hands out a copy of the element at `at`; a refused one leaves
    // the caller's variant alone.
    std::string CheckRead(const VARIANT& out, const Index* at) {
        if (!at) return Describe(out) == "junk" ? "" : "a refused read wrote " + Describe(out);
        const auto found = model_.array.tags.find(*at);
        const std::string want = found == model_.array.tags.end() ? "" : found->second;
        if (want.empty()) return V_VT(&out) == VT_EMPTY ? "" : "read " + Describe(out) + ", not empty";
        if (want[0] == 's') {
            const std::string tag = want.substr(2);
            if (V_VT(&out) != VT_BSTR || BstrToString(V_BSTR(&out)) != tag) {
                return "read " + Describe(out) + ", not " + tag;
            }
            const auto string = strings_.find(want);
            if (string != strings_.end() && V_BSTR(&out) == string->second) return "the read handed out the element's own string";
            return "";
        }
        if (want[0] == 'n') {
            return Describe(out) == "i4:" + want.substr(2) ? "" : "read " + Describe(out) + ", not " + want;
        }
        const size_t k = std::stoul(want.substr(2));
        if (V_VT(&out) != VT_UNKNOWN || V_UNKNOWN(&out) != pool_[k]) {
            return "read " + Describe(out) + ", not unknown #" + std::to_string(k);
        }
        return "";  // its reference count is checked with the copy released
    }

    // --- the whole array in and out ---

    // ToArray: a new array of the model's shape, every element a copy (a
    // string of its own, the same object); refused without an array. Now
    // and then the copy goes straight back in through FromArray, which
    // leaves the model as it was.
    std::string CallToArray() {
        const bool back = rng_.Chance(40);
        log_.push_back(back ? "FromArray of ToArray" : "ToArray");
        VARIANT out;
        VariantInit(&out);
        V_VT(&out) = VT_I2;
        V_I2(&out) = 7;
        const HRESULT got = object_->get_ToArray(&out);
        const HRESULT want = model_.hasStore && model_.array.hasArray ? S_OK : DISP_E_BADINDEX;
        std::string mismatch = Answer(got, want);
        if (!mismatch.empty() || FAILED(got)) {
            if (mismatch.empty() && V_VT(&out) != VT_I2) mismatch = "a refused ToArray wrote its result";
            return mismatch;
        }
        unique_variant owned = Owned(out);
        if (V_VT(&out) != (VT_ARRAY | VT_VARIANT)) return "ToArray answered " + Describe(out);
        SAFEARRAY* copy = V_ARRAY(&out);
        const Shape shape = ShapeOf(copy);
        if (!(shape == model_.array.shape)) {
            return "ToArray's shape " + ShapeText(shape) + ", the model " + ShapeText(model_.array.shape);
        }
        ForEachIndexWhile(shape, [&](const Index& at) {
            const VARIANT* v = ElementOf(copy, at);
            const auto found = model_.array.tags.find(at);
            mismatch = !v ? "no address" : found == model_.array.tags.end()
                                               ? (V_VT(v) == VT_EMPTY ? "" : "holds " + Describe(*v))
                                               : CheckRead(*v, &at);
            if (!mismatch.empty()) mismatch = "ToArray at (" + Tag(at) + "): " + mismatch;
            return mismatch.empty();
        });
        if (!mismatch.empty() || !back) return mismatch;
        mismatch = Answer(object_->FromArray(out), S_OK);
        RememberStrings();
        return mismatch;
    }

    // FromArray of a new native array: of VARIANTs (fresh strings, objects,
    // numbers, empty ones, references to variables), of strings or of
    // Longs, with bounds anywhere in the Long range; or of something no
    // store takes, refused with the array as it was.
    std::string CallFromArray() {
        ArgVariants vars;
        const LONGLONG pick = rng_.Range(1, 100);
        if (pick <= 12) return CallRefusedFromArray(vars, pick);
        const VARTYPE vt = pick <= 72 ? VT_VARIANT : pick <= 86 ? VT_BSTR : VT_I4;
        const UINT dims = static_cast<UINT>(rng_.Range(1, 3));
        SAFEARRAYBOUND bounds[3];
        Shape shape;
        for (UINT d = 0; d < dims; ++d) {
            const LONGLONG count = rng_.Range(rng_.Chance(10) ? 0 : 1, 3);
            LONGLONG lower = rng_.Range(-3, 4);
            if (count > 0 && rng_.Chance(10)) lower = Int32Max - count + 1;   // up to the largest Long
            if (count > 0 && rng_.Chance(5)) lower = Int32Min;
            shape.push_back(Dim{static_cast<LONG>(lower), static_cast<LONG>(lower + count - 1)});
            bounds[d] = {static_cast<ULONG>(count), static_cast<LONG>(lower)};   // dimension 1 first
        }
        unique_safearray source(SafeArrayCreate(vt, dims, bounds));
        if (!source) return "no source array";
        std::map<Index, std::string> tags;
        std::string text;
        ForEachIndex(shape, [&](const Index& at) {
            void* slot = ElementOf(source.get(), at);
            if (!slot) return;
            std::string meaning;
            if (vt == VT_I4) {
                const LONG n = static_cast<LONG>(rng_.Range(-9, 99));
                *static_cast<LONG*>(slot) = n;
                meaning = "n:" + std::to_string(n);
            } else if (vt == VT_BSTR) {
                const std::string tag = "t" + std::to_string(++written_);
                *static_cast<BSTR*>(slot) = AllocBstr(tag);
                meaning = "s:" + tag;
            } else {
                VARIANT* element = static_cast<VARIANT*>(slot);
                const LONGLONG kind = rng_.Range(1, 100);
                if (kind <= 15) {
                    const LONG n = static_cast<LONG>(rng_.Range(-9, 99));
                    *element = I4(n);
                    meaning = "n:" + std::to_string(n);
                } else if (kind > 25) {
                    VARIANT target = Empty();
                    const Value value = NewValue(&target);
                    meaning = value.meaning;
                    // A reference to a variable the test keeps, or the value itself.
                    if (rng_.Chance(15)) {
                        *element = testing_support::ByRef(&vars.Hold(target));
                    } else {
                        *element = target;
                    }
                }
            }
            if (!meaning.empty()) tags[at] = meaning;
            text += (text.empty() ? "" : " ") + (meaning.empty() ? std::string("-") : meaning);
        });
        log_.push_back("FromArray(" + std::to_string(vt) + " " + ShapeText(shape) + ": " + text + ")");
        VARIANT given;
        V_VT(&given) = static_cast<VARTYPE>(VT_ARRAY | vt);
        V_ARRAY(&given) = source.get();
        const HRESULT got = object_->FromArray(given);
        if (got == S_OK) {
            model_.hasStore = true;
            model_.array = reshape_model::Model{true, shape, tags};
            RememberStrings();
        }
        return Answer(got, S_OK);
    }

    // A source FromArray refuses: the array and the elements stay.
    std::string CallRefusedFromArray(ArgVariants& vars, LONGLONG pick) {
        VARIANT given = Empty();
        HRESULT want = S_OK;
        unique_safearray source;
        if (pick <= 3) {
            log_.push_back("FromArray of a number");
            given = I4(3);
            want = DISP_E_TYPEMISMATCH;
        } else if (pick <= 6) {
            // One element past the largest Long.
            SAFEARRAYBOUND bound = {2, static_cast<LONG>(Int32Max)};
            source.reset(SafeArrayCreate(VT_VARIANT, 1, &bound));
            log_.push_back("FromArray of two elements from 2147483647");
            want = E_FAIL;
        } else if (pick <= 9) {
            SAFEARRAYBOUND bounds[MaxDimensions + 1];
            for (SAFEARRAYBOUND& b : bounds) b = {1, 0};
            source.reset(SafeArrayCreate(VT_VARIANT, MaxDimensions + 1, bounds));
            log_.push_back("FromArray of eleven dimensions");
            want = DISP_E_BADINDEX;
        } else {
            // An object, then a reference that names no variable.
            SAFEARRAYBOUND bound = {2, 0};
            source.reset(SafeArrayCreate(VT_VARIANT, 1, &bound));
            VARIANT target = Empty();
            NewValue(&target);
            VARIANT* items = static_cast<VARIANT*>(source.get()->pvData);
            items[0] = vars.Hold(target);
            V_VT(&items[1]) = VT_BYREF | VT_I4;
            V_BYREF(&items[1]) = nullptr;
            log_.push_back("FromArray of a null reference");
            want = E_INVALIDARG;
        }
        if (source) {
            V_VT(&given) = VT_ARRAY | VT_VARIANT;
            V_ARRAY(&given) = source.get();
        }
        const HRESULT got = object_->FromArray(given);
        if (source && want == E_INVALIDARG) {
            // The source's elements are the test's own variables.
            for (LONG k = 0; k < 2; ++k) VariantInit(&static_cast<VARIANT*>(source.get()->pvData)[k]);
        }
        return Answer(got, want);
    }

    // After the store's strings were replaced: the string each tag is held in.
    void RememberStrings() {
        const ArrayStore* s = store();
        if (!s || !s->Descriptor()) return;
        for (const auto& [at, meaning] : model_.array.tags) {
            if (meaning[0] != 's') continue;
            const VARIANT* element = ElementOf(s->Descriptor(), at);
            if (element && V_VT(element) == VT_BSTR) strings_[meaning] = V_BSTR(element);
        }
    }

    // A fresh value in every position (up to 32), each written with Set, so
    // that the reshapes that follow move arrays whose every element differs.
    std::string CallFill() {
        log_.push_back("Set of a fresh value at every position");
        if (!model_.array.hasArray) return "";
        std::string mismatch;
        int written = 0;
        ForEachIndexWhile(model_.array.shape, [&](const Index& at) {
            VARIANT target = Empty();
            const Value value = NewValue(&target);
            std::vector<Arg> entries;
            for (LONG i : at) entries.push_back(Arg{Arg::Int, i});
            ArgVariants vars;
            SAFEARRAY* raw = vars.List(entries, 0, false);
            const HRESULT got = object_->Set(value.variant, &raw);
            VariantClear(&target);
            if (got == S_OK) Remember(value, at);
            mismatch = Answer(got, S_OK);
            if (!mismatch.empty()) mismatch = "Set(" + value.text + ", " + Tag(at) + ") " + mismatch;
            return mismatch.empty() && ++written < 32;
        });
        return mismatch;
    }

    // Positions of the model's array: reshapes that would make it large are
    // turned into others, so that every check stays cheap.
    LONGLONG Positions() const {
        LONGLONG n = model_.array.hasArray ? 1 : 0;
        for (const Dim& d : model_.array.shape) n *= CountOf(d);
        return n;
    }
    static constexpr LONGLONG ManyPositions = 128;

    std::string CallInsert() {
        if (Positions() > ManyPositions) return CallDelete();
        const SHORT d = DimensionArg();
        LONG index = NearIndex(d);
        if (d >= 1 && d <= model_.Dims() && rng_.Chance(25)) {
            index = Clamp32(static_cast<LONGLONG>(model_.array.shape[static_cast<size_t>(d - 1)].upper) +
                            rng_.Range(1, 3));  // at or past the end
        }
        log_.push_back("Insert(" + std::to_string(d) + "," + std::to_string(index) + ")");
        const HRESULT got = object_->Insert(d, index);
        const HRESULT want = !model_.hasStore ? DISP_E_BADINDEX : reshape_model::InsertIndex(model_.array, d, index);
        return Answer(got, want);
    }

    std::string CallDelete() {
        const SHORT d = DimensionArg();
        const LONG index = NearIndex(d);
        log_.push_back("Delete(" + std::to_string(d) + "," + std::to_string(index) + ")");
        const HRESULT got = object_->Delete(d, index);
        const HRESULT want = !model_.hasStore ? DISP_E_BADINDEX : reshape_model::DeleteIndex(model_.array, d, index, model_.autoReDim != 0);
        return Answer(got, want);
    }

    std::string CallInsertDim() {
        static const SHORT odd[] = {0, -1, -2, -32768, 32767, 11};
        SHORT d = static_cast<SHORT>(rng_.Range(1, model_.Dims() + 1));
        if (rng_.Chance(25)) d = odd[rng_.Range(0, 5)];
        LONGLONG lower = rng_.Range(-3, 4);
        LONGLONG count = rng_.Range(1, 3);
        const LONGLONG pick = rng_.Range(1, 100);
        if (Positions() > ManyPositions) count = 1;
        if (pick <= 10) count = 0;
        else if (pick <= 18) count = rng_.Range(-3, -1);
        else if (pick <= 21) lower = Int32Max - rng_.Range(0, 2);
        else if (pick <= 22) lower = Int32Min, count = 1LL << 32;
        const LONG l = Clamp32(lower);
        const LONG u = Clamp32(lower + count - 1);
        log_.push_back("InsertDim(" + std::to_string(d) + "," + std::to_string(l) + "," + std::to_string(u) + ")");
        const HRESULT got = object_->InsertDim(d, l, u);
        const HRESULT want = !model_.hasStore ? DISP_E_BADINDEX : reshape_model::InsertDimension(model_.array, d, l, u);
        return Answer(got, want);
    }

    std::string CallDeleteDim() {
        const SHORT d = DimensionArg();
        log_.push_back("DeleteDim(" + std::to_string(d) + ")");
        const HRESULT got = object_->DeleteDim(d);
        const HRESULT want = !model_.hasStore ? DISP_E_BADINDEX : reshape_model::DeleteDimension(model_.array, d);
        return Answer(got, want);
    }

    std::string CallClear() {
        log_.push_back("Clear");
        object_->Clear();
        if (model_.array.hasArray) model_.array.tags.clear();
        return "";
    }

    std::string CallPutAutoReDim() {
        static const SHORT values[] = {0, 1, -1, 5, 0, 1};
        const SHORT v = values[rng_.Range(0, 5)];
        log_.push_back("AutoReDim = " + std::to_string(v));
        const HRESULT got = object_->put_AutoReDim(v);
        model_.autoReDim = v;
        return Answer(got, S_OK);
    }

    std::string CallReadBounds() {
        const SHORT d = static_cast<SHORT>(rng_.Range(-1, model_.Dims() + 2));
        log_.push_back("Count/LowerBound/UpperBound(" + std::to_string(d) + "), AutoReDim");
        const LONG untouched = 0x5A5A5A5A;
        LONG count = untouched, lower = untouched, upper = untouched;
        const HRESULT hrs[] = {object_->get_Count(d, &count), object_->get_LowerBound(d, &lower),
                               object_->get_UpperBound(d, &upper)};
        LONG wantLower = untouched, wantUpper = untouched, wantCount = untouched;
        HRESULT want = DISP_E_BADINDEX;
        if (model_.hasStore) {
            want = S_OK;
            const bool exists = d >= 1 && d <= model_.Dims();
            wantLower = exists ? model_.array.shape[static_cast<size_t>(d - 1)].lower : 0;
            wantUpper = exists ? model_.array.shape[static_cast<size_t>(d - 1)].upper : -1;
            wantCount = static_cast<LONG>(static_cast<LONGLONG>(wantUpper) - wantLower + 1);
        }
        for (HRESULT hr : hrs) {
            if (hr != want) return Answer(hr, want);
        }
        if (count != wantCount || lower != wantLower || upper != wantUpper) {
            return "bounds read " + std::to_string(count) + "/" + std::to_string(lower) + "/" +
                   std::to_string(upper) + ", the model " + std::to_string(wantCount) + "/" +
                   std::to_string(wantLower) + "/" + std::to_string(wantUpper);
        }
        VARIANT_BOOL flag = 0x1234;
        const HRESULT hr = object_->get_AutoReDim(&flag);
        if (hr != S_OK || flag != model_.autoReDim) {
            return "AutoReDim read " + std::to_string(flag) + " (" + Hex(hr) + ")";
        }
        return "";
    }

    // --- the whole array against the model ---

    const ArrayStore* store() const { return StoreOf(*object_); }

    std::string Compare() const {
        const ArrayStore* s = store();
        if ((s == nullptr) != (!model_.hasStore)) {
            return s ? "a store exists" : "there is no store";
        }
        std::map<size_t, ULONG> held;  // unknown -> elements holding it
        if (s) {
            if ((s->Descriptor() == nullptr) != ((model_.hasStore && !model_.array.hasArray))) {
                return s->Descriptor() ? "an array exists" : "there is no array";
            }
            const Shape shape = ShapeOf(s->Descriptor());
            if (!(shape == model_.array.shape)) {
                return "shape " + ShapeText(shape) + ", the model " + ShapeText(model_.array.shape);
            }
            // Each non-empty element is matched to its own entry of the model;
            // when some entry is left over, its element is empty.
            std::string mismatch;
            size_t values = 0;
            size_t owners = 0;
            if (s->Descriptor() && FAILED(SafeArrayLock(s->Descriptor()))) return "the array cannot be locked";
            ForEachIndexWhile(shape, [&](const Index& at) {
                void* address = ElementOf(s->Descriptor(), at);
                if (!address) {
                    mismatch = "no address";
                } else if (V_VT(static_cast<VARIANT*>(address)) != VT_EMPTY) {
                    mismatch = CompareElement(*static_cast<VARIANT*>(address), at, &held);
                    ++values;
                    if (!storage::OwnsNothing(*static_cast<VARIANT*>(address))) ++owners;
                }
                if (!mismatch.empty()) mismatch = "at (" + Tag(at) + "): " + mismatch;
                return mismatch.empty();
            });
            if (s->Descriptor()) SafeArrayUnlock(s->Descriptor());
            if (!mismatch.empty()) return mismatch;
            // A count short of the owners would let a reshape drop a value
            // without its release.
            if (s->Owners() != owners) {
                return "the store counts " + std::to_string(s->Owners()) + " elements owning something, " +
                       std::to_string(owners) + " do";
            }
            if (values != model_.array.tags.size()) {
                for (const auto& [at, want] : model_.array.tags) {
                    const VARIANT* v = ElementOf(s->Descriptor(), at);
                    if (!v || V_VT(v) == VT_EMPTY) return "at (" + Tag(at) + "): empty, not " + want;
                }
            }
        }
        for (size_t k = 0; k < pool_.size(); ++k) {
            const ULONG want = 1 + (held.count(k) ? held.at(k) : 0);
            if (pool_[k]->refs() != want) {
                return "unknown #" + std::to_string(k) + " has " + std::to_string(pool_[k]->refs()) +
                       " references, not " + std::to_string(want);
            }
        }
        return "";
    }

    // One non-empty element against the model.
    std::string CompareElement(const VARIANT& v, const Index& at, std::map<size_t, ULONG>* held) const {
        const auto found = model_.array.tags.find(at);
        if (found == model_.array.tags.end()) return "holds " + Describe(v) + ", not empty";
        const std::string& want = found->second;
        if (want[0] == 's') {
            if (V_VT(&v) != VT_BSTR || BstrToString(V_BSTR(&v)) != want.substr(2)) {
                return "holds " + Describe(v) + ", not " + want.substr(2);
            }
            const auto string = strings_.find(want);
            if (string != strings_.end() && string->second != V_BSTR(&v)) {
                return want.substr(2) + " was copied, not moved";
            }
            return "";
        }
        if (want[0] == 'n') {
            return Describe(v) == "i4:" + want.substr(2) ? "" : "holds " + Describe(v) + ", not " + want;
        }
        const size_t k = std::stoul(want.substr(2));
        if (V_VT(&v) != VT_UNKNOWN || V_UNKNOWN(&v) != pool_[k]) {
            return "holds " + Describe(v) + ", not unknown #" + std::to_string(k);
        }
        ++(*held)[k];
        return "";
    }

    Rng rng_;
    std::unique_ptr<PlexumMembers> object_;
    Model model_;
    std::vector<CountingUnknown*> pool_;      // one reference each is the test's
    std::map<std::string, BSTR> strings_;     // the string each tag is held in
    std::vector<std::string> log_;
    int written_ = 0;
};

}  // namespace random_ops
