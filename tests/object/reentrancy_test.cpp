// Client code that runs inside the store's own calls and calls back into the
// same object: an element's release (a script's Class_Terminate) and an
// index's default property. Every member is called from inside every
// operation that releases an element; each row states what the outer call
// answers, what the nested call answers and sees, and the array left, and
// the whole run is under the sanitizers, so a release that touched a
// half-changed store would show as a fault rather than as a passing row.
//
// The defined result: the outer call installs its new state before it
// releases anything, so the nested call works on the outer call's result and
// the outer call changes nothing after it. Clear empties one slot at a time
// in storage order: code run by a release sees the slots before it already
// empty; a reshape by that code makes Clear start again over the new shape,
// and a value written behind Clear's position without a reshape stays.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "support/reshape_model.h"
#include "object/plexum_members.h"
#include "support/store_of_members.h"
#include "support/array_model.h"
#include "support/client_hooks.h"
#include "support/counting_unknown.h"
#include "support/variants.h"
#include "support/element_access.h"

namespace {

using namespace testing_support;
using reshape_model::Model;

// Elements whose last release runs a callback (a script object's
// Class_Terminate), and indices whose default property does (a default
// Property Get).
using client_hooks::ElementHook;
using client_hooks::IndexHook;

// --- calls on the object ----------------------------------------------------------

HRESULT Read(PlexumMembers& p, LONG i1, const Rest& r, VARIANT* out) {
    return p.get_Value(i1, r.v[0], r.v[1], r.v[2], r.v[3], r.v[4], r.v[5], r.v[6], r.v[7], r.v[8], out);
}
HRESULT Write(PlexumMembers& p, LONG i1, const Rest& r, VARIANT value) {
    return p.put_Value(i1, r.v[0], r.v[1], r.v[2], r.v[3], r.v[4], r.v[5], r.v[6], r.v[7], r.v[8], value);
}
HRESULT ReDim(PlexumMembers& p, std::initializer_list<LONG> pairs) {
    unique_safearray list(IntList(pairs));
    SAFEARRAY* raw = list.get();
    return p.ReDim(&raw);
}
HRESULT SetAt(PlexumMembers& p, VARIANT value, std::initializer_list<LONG> index) {
    unique_safearray list(IntList(index));
    SAFEARRAY* raw = list.get();
    return p.Set(value, &raw);
}
HRESULT GetAt(PlexumMembers& p, VARIANT* out, std::initializer_list<LONG> index) {
    unique_safearray list(IntList(index));
    SAFEARRAY* raw = list.get();
    return p.Get(out, &raw);
}

std::string Text(const VARIANT& v) {
    switch (V_VT(&v)) {
        case VT_EMPTY: return "_";
        case VT_UNKNOWN: return "H";
        default: return Describe(v);
    }
}

// The array as the platform reads it: shape, then every value in order.
std::string Picture(const PlexumMembers& p) {
    const ArrayStore* store = StoreOf(p);
    if (!store || !store->Descriptor()) return "<no array>";
    std::string out = ShapeText(ShapeOf(store->Descriptor())) + ":";
    ForEachIndex(ShapeOf(store->Descriptor()), [&](const Index& i) {
        const VARIANT* v = ElementOf(store->Descriptor(), i);
        out += " " + (v ? Text(*v) : "<no address>");
    });
    return out;
}

std::string Picture(const Model& m) {
    if (!m.hasArray) return "<no array>";
    std::string out = ShapeText(m.shape) + ":";
    ForEachIndex(m.shape, [&](const Index& i) {
        const auto it = m.tags.find(i);
        out += " " + (it == m.tags.end() ? std::string("_") : it->second);
    });
    return out;
}

std::string Hex(HRESULT hr) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08lX", static_cast<unsigned long>(hr));
    return text;
}

// --- the nested calls, each with what it does to the model ---------------------------

struct Nested {
    const char* what;
    bool reshapes;  // a reshape (when it succeeds) makes a running Clear start again
    std::function<HRESULT(PlexumMembers&, std::string* seen)> call;
    std::function<HRESULT(Model&, std::string* seen)> model;
};

HRESULT Refused(bool done) { return done ? S_OK : DISP_E_BADINDEX; }

bool InsideModel(const Model& m, const Index& at) {
    if (!m.hasArray || at.size() < m.shape.size()) return false;
    for (size_t d = 0; d < m.shape.size(); ++d) {
        if (at[d] < m.shape[d].lower || at[d] > m.shape[d].upper) return false;
    }
    return true;
}

// A one-dimensional ReDim of the model: indices both shapes have keep their
// values.
bool ReDimModel(Model& m, LONG lower, LONG upper) {
    Model out{true, {{lower, upper}}, {}};
    for (const auto& [at, tag] : m.tags) {
        if (at.size() == 1 && at[0] >= lower && at[0] <= upper) out.tags[at] = tag;
    }
    m = out;
    return true;
}

const std::vector<Nested>& NestedCalls() {
    static const std::vector<Nested> calls = {
        {"Count(1)", false,
         [](PlexumMembers& p, std::string* seen) {
             LONG n = -7;
             const HRESULT hr = p.get_Count(1, &n);
             *seen = std::to_string(n);
             return hr;
         },
         [](Model& m, std::string* seen) {
             *seen = std::to_string(m.hasArray ? m.shape[0].upper - m.shape[0].lower + 1 : 0);
             return S_OK;
         }},
        {"Value(1) read", false,
         [](PlexumMembers& p, std::string* seen) {
             unique_variant out;
             const HRESULT hr = Read(p, 1, Rest{}, out.get());
             *seen = Text(*out.get());
             return hr;
         },
         [](Model& m, std::string* seen) {
             const bool inside = InsideModel(m, Index(m.shape.size() > 1 ? m.shape.size() : 1, 1)) &&
                                 m.shape.size() == 1;
             const auto it = m.tags.find({1});
             *seen = inside && it != m.tags.end() ? it->second : "_";
             return Refused(inside);
         }},
        {"UpperBound(1)", false,
         [](PlexumMembers& p, std::string* seen) {
             LONG n = -7;
             const HRESULT hr = p.get_UpperBound(1, &n);
             *seen = std::to_string(n);
             return hr;
         },
         [](Model& m, std::string* seen) {
             *seen = std::to_string(m.hasArray ? m.shape[0].upper : -1);
             return S_OK;
         }},
        {"Get (1)", false,
         [](PlexumMembers& p, std::string* seen) {
             unique_variant out;
             const HRESULT hr = GetAt(p, out.get(), {1});
             *seen = Text(*out.get());
             return hr;
         },
         [](Model& m, std::string* seen) {
             const bool inside = m.shape.size() == 1 && InsideModel(m, {1});
             const auto it = m.tags.find({1});
             *seen = inside && it != m.tags.end() ? it->second : "_";
             return Refused(inside);
         }},
        {"Value(4) = w", false,
         [](PlexumMembers& p, std::string*) {
             unique_variant w = Owned(Str("w"));
             return Write(p, 4, Rest{}, *w.get());
         },
         [](Model& m, std::string*) {
             const bool inside = m.shape.size() == 1 && InsideModel(m, {4});
             if (inside) m.tags[{4}] = "w";
             return Refused(inside);
         }},
        {"Set s at (1)", false,
         [](PlexumMembers& p, std::string*) {
             unique_variant s = Owned(Str("s"));
             return SetAt(p, *s.get(), {1});
         },
         [](Model& m, std::string*) {
             const bool inside = m.shape.size() == 1 && InsideModel(m, {1});
             if (inside) m.tags[{1}] = "s";
             return Refused(inside);
         }},
        {"Clear", false,
         [](PlexumMembers& p, std::string*) {
             p.Clear();
             return S_OK;
         },
         [](Model& m, std::string*) {
             m.tags.clear();
             return S_OK;
         }},
        {"ReDim 1..6", true, [](PlexumMembers& p, std::string*) { return ReDim(p, {1, 6}); },
         [](Model& m, std::string*) { return Refused(ReDimModel(m, 1, 6)); }},
        {"ReDim 1..1", true, [](PlexumMembers& p, std::string*) { return ReDim(p, {1, 1}); },
         [](Model& m, std::string*) { return Refused(ReDimModel(m, 1, 1)); }},
        {"Insert(1, 1)", true, [](PlexumMembers& p, std::string*) { return p.Insert(1, 1); },
         [](Model& m, std::string*) { return reshape_model::InsertIndex(m, 1, 1); }},
        {"Insert(1, 9)", true, [](PlexumMembers& p, std::string*) { return p.Insert(1, 9); },
         [](Model& m, std::string*) { return reshape_model::InsertIndex(m, 1, 9); }},
        {"Delete(1, 1)", true, [](PlexumMembers& p, std::string*) { return p.Delete(1, 1); },
         [](Model& m, std::string*) { return reshape_model::DeleteIndex(m, 1, 1, true); }},
        {"InsertDim(1, 0, 0)", true, [](PlexumMembers& p, std::string*) { return p.InsertDim(1, 0, 0); },
         [](Model& m, std::string*) { return reshape_model::InsertDimension(m, 1, 0, 0); }},
        {"DeleteDim(1)", true, [](PlexumMembers& p, std::string*) { return p.DeleteDim(1); },
         [](Model& m, std::string*) { return reshape_model::DeleteDimension(m, 1); }},
    };
    return calls;
}

// --- the releasing operations ------------------------------------------------------

// Most start from 1..4 holding "1", "2", the hook and "4" (or, for a read,
// all four strings and the hook in the caller's variable); each drops the
// hook.
struct Outer {
    const char* what;
    std::function<HRESULT(PlexumMembers&, VARIANT* callers)> call;
    std::function<void(Model&)> model;  // the state the outer call installs
    std::vector<LONG> pairs = {1, 4};   // the starting shape, every element tagged
    Index hookAt = {3};
    bool autoReDim = true;
};

const std::vector<Outer>& OuterCalls() {
    static const std::vector<Outer> calls = {
        {"Clear", [](PlexumMembers& p, VARIANT*) { p.Clear(); return S_OK; },
         [](Model& m) { m.tags.clear(); }},
        {"ReDim 1..2", [](PlexumMembers& p, VARIANT*) { return ReDim(p, {1, 2}); },
         [](Model& m) { ReDimModel(m, 1, 2); }},
        {"Delete(1, 3)", [](PlexumMembers& p, VARIANT*) { return p.Delete(1, 3); },
         [](Model& m) { reshape_model::DeleteIndex(m, 1, 3, true); }},
        {"Value(3) = 7", [](PlexumMembers& p, VARIANT*) { return Write(p, 3, Rest{}, I4(7)); },
         [](Model& m) { m.tags[{3}] = "i4:7"; }},
        {"Set 7 at (3)", [](PlexumMembers& p, VARIANT*) { return SetAt(p, I4(7), {3}); },
         [](Model& m) { m.tags[{3}] = "i4:7"; }},
        {"Get (2) into the caller's variable holding the hook",
         [](PlexumMembers& p, VARIANT* callers) { return GetAt(p, callers, {2}); },
         [](Model&) {}},
        {"Delete(1, 1) of 1..1 with AutoReDim off: the array goes",
         [](PlexumMembers& p, VARIANT*) { return p.Delete(1, 1); },
         [](Model& m) { reshape_model::DeleteIndex(m, 1, 1, false); }, {1, 1}, {1}, false},
        {"DeleteDim(1) of 1..2 x 1..2: row 2 goes",
         [](PlexumMembers& p, VARIANT*) { return p.DeleteDim(1); },
         [](Model& m) { reshape_model::DeleteDimension(m, 1); }, {1, 2, 1, 2}, {2, 1}},
    };
    return calls;
}

HRESULT WriteAt(PlexumMembers& p, const Index& at, VARIANT value) {
    unique_safearray list(SafeArrayCreateVector(VT_VARIANT, 0, static_cast<ULONG>(at.size())));
    for (LONG k = 0; k < static_cast<LONG>(at.size()); ++k) {
        VARIANT v = I4(at[k]);
        PutVariant(list.get(), &k, &v);
    }
    SAFEARRAY* raw = list.get();
    return p.Set(value, &raw);
}

TEST(Reentrancy, EveryMemberFromInsideEveryReleasingOperation) {
    const int liveAtStart = CountingUnknown::live();
    for (const Outer& outer : OuterCalls()) {
        const bool fromReader = std::string(outer.what).rfind("Get", 0) == 0;
        const bool clears = std::string(outer.what) == "Clear";
        for (const Nested& nested : NestedCalls()) {
            SCOPED_TRACE(std::string(outer.what) + ", a release calls " + nested.what);
            PlexumMembers p;
            Model m{true, {}, {}};
            {
                unique_safearray pairs(SafeArrayCreateVector(VT_VARIANT, 0, static_cast<ULONG>(outer.pairs.size())));
                for (LONG k = 0; k < static_cast<LONG>(outer.pairs.size()); ++k) {
                    VARIANT v = I4(outer.pairs[k]);
                    PutVariant(pairs.get(), &k, &v);
                }
                SAFEARRAY* raw = pairs.get();
                ASSERT_EQ(p.ReDim(&raw), S_OK);
                for (size_t k = 0; k < outer.pairs.size(); k += 2) m.shape.push_back({outer.pairs[k], outer.pairs[k + 1]});
            }
            ASSERT_EQ(p.put_AutoReDim(outer.autoReDim ? 1 : 0), S_OK);
            ForEachIndex(m.shape, [&](const Index& at) {
                m.tags[at] = at == outer.hookAt && !fromReader ? "H" : Tag(at);
                if (at == outer.hookAt && !fromReader) return;
                unique_variant tag = Owned(Str(Tag(at)));
                ASSERT_EQ(WriteAt(p, at, *tag.get()), S_OK);
            });
            int runs = 0;
            HRESULT nestedHr = E_UNEXPECTED;
            std::string seenInside, pictureInside;
            ElementHook* hook = ElementHook::Create([&] {
                ++runs;
                pictureInside = Picture(p);
                nestedHr = nested.call(p, &seenInside);
            });
            unique_variant callers;
            if (fromReader) {
                *callers.get() = Unk(hook);
            } else {
                unique_variant h = Owned(Unk(hook));
                ASSERT_EQ(WriteAt(p, outer.hookAt, *h.get()), S_OK);
            }
            hook->Release();  // the store (or the caller's variable) holds the only reference

            // The model: the state the outer call installs is what the nested
            // call sees; during Clear, only the slots before the hook's and
            // the hook's own are empty yet.
            if (clears) {
                m.tags.erase({1});
                m.tags.erase({2});
                m.tags.erase({3});
            } else {
                outer.model(m);
            }
            const std::string expectedInside = Picture(m);
            std::string expectedSeen;
            const HRESULT expectedNested = nested.model(m, &expectedSeen);
            if (clears) {
                // Clear goes on: over everything after a reshape, otherwise
                // from the slot after the hook's.
                for (auto it = m.tags.begin(); it != m.tags.end();) {
                    const bool behind = !nested.reshapes || expectedNested != S_OK
                                            ? (it->first.size() == 1 && it->first[0] <= 3)
                                            : false;
                    it = behind ? std::next(it) : m.tags.erase(it);
                }
            }

            EXPECT_EQ(outer.call(p, callers.get()), S_OK);
            EXPECT_EQ(runs, 1) << "the hook is released exactly once";
            EXPECT_EQ(pictureInside, expectedInside) << "what the release found";
            EXPECT_EQ(Hex(nestedHr), Hex(expectedNested)) << "the nested call's answer";
            EXPECT_EQ(seenInside, expectedSeen) << "what the nested call read";
            EXPECT_EQ(Picture(p), Picture(m)) << "the array left";
            if (fromReader) {
                EXPECT_EQ(Text(*callers.get()), "2") << "the outer read's value";
            }
        }
    }
    EXPECT_EQ(client_hooks::Alive(), 0);
    EXPECT_EQ(CountingUnknown::live(), liveAtStart);
}

// The crash, and its neighbours, as literal rows: four hooks whose
// releases call a member while Clear or ReDim releases them.
TEST(Reentrancy, HooksThatCallBackDuringClearAndReDim) {
    struct Row {
        const char* what;
        std::function<void(PlexumMembers&)> inRelease;
        std::function<void(PlexumMembers&)> outer;
        const char* left;
    };
    const Row rows[] = {
        {"Clear from Clear", [](PlexumMembers& p) { p.Clear(); }, [](PlexumMembers& p) { p.Clear(); },
         "1..4: _ _ _ _"},
        {"ReDim 1..8 from Clear", [](PlexumMembers& p) { ReDim(p, {1, 8}); },
         [](PlexumMembers& p) { p.Clear(); }, "1..8: _ _ _ _ _ _ _ _"},
        {"Insert(1, 1) from Clear: every insert starts Clear again",
         [](PlexumMembers& p) { p.Insert(1, 1); }, [](PlexumMembers& p) { p.Clear(); },
         "1..8: _ _ _ _ _ _ _ _"},
        {"a value read from Clear", [](PlexumMembers& p) {
             unique_variant out;
             Read(p, 4, Rest{}, out.get());
         },
         [](PlexumMembers& p) { p.Clear(); }, "1..4: _ _ _ _"},
        {"Clear from ReDim 1..2: the hooks at 3 and 4 go, 1 and 2 are emptied",
         [](PlexumMembers& p) { p.Clear(); }, [](PlexumMembers& p) { ReDim(p, {1, 2}); },
         "1..2: _ _"},
        {"ReDim 1..1 from ReDim 1..3: the later ReDim wins",
         [](PlexumMembers& p) { ReDim(p, {1, 1}); }, [](PlexumMembers& p) { ReDim(p, {1, 3}); },
         "1..1: H"},
        {"Delete(1, 1) from Delete(1, 4): each release deletes the next, down to one",
         [](PlexumMembers& p) { p.Delete(1, 1); }, [](PlexumMembers& p) { p.Delete(1, 4); },
         "1..1: H"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        {
            PlexumMembers p;
            ASSERT_EQ(ReDim(p, {1, 4}), S_OK);
            for (LONG k = 1; k <= 4; ++k) {
                ElementHook* hook = ElementHook::Create([&] { row.inRelease(p); });
                unique_variant h = Owned(Unk(hook));
                hook->Release();
                ASSERT_EQ(Write(p, k, Rest{}, *h.get()), S_OK);
            }
            row.outer(p);
            EXPECT_EQ(Picture(p), row.left);
        }
        EXPECT_EQ(client_hooks::Alive(), 0) << "every hook released, the last ones with the object";
    }
}

// The object's final release: the store is taken away before any element is
// released, so a release finds no array and every call answers as for an
// object without one.
TEST(Reentrancy, ReleasesAtTheFinalReleaseFindNoStore) {
    auto* p = new PlexumMembers;
    ASSERT_EQ(ReDim(*p, {1, 2}), S_OK);
    std::string found;
    HRESULT readHr = S_OK;
    ElementHook* hook = ElementHook::Create([&] {
        found = StoreOf(*p) ? "a store" : "no store";
        unique_variant out;
        readHr = Read(*p, 1, Rest{}, out.get());
    });
    unique_variant h = Owned(Unk(hook));
    hook->Release();
    ASSERT_EQ(Write(*p, 1, Rest{}, *h.get()), S_OK);
    h.reset();
    delete p;  // as the object's final Release does
    EXPECT_EQ(found, "no store");
    EXPECT_EQ(readHr, DISP_E_BADINDEX);
    EXPECT_EQ(client_hooks::Alive(), 0);
}

// Delete of the last index with AutoReDim off removes the array before the
// element is released; DeleteDim drops a whole slice first too.
TEST(Reentrancy, RemovedArrayAndDeletedDimension) {
    {
        PlexumMembers p;
        ASSERT_EQ(ReDim(p, {1, 1}), S_OK);
        ASSERT_EQ(p.put_AutoReDim(0), S_OK);
        std::string inside;
        HRESULT redim = E_UNEXPECTED;
        ElementHook* hook = ElementHook::Create([&] {
            inside = Picture(p);
            redim = ReDim(p, {0, 1});
        });
        unique_variant h = Owned(Unk(hook));
        hook->Release();
        ASSERT_EQ(Write(p, 1, Rest{}, *h.get()), S_OK);
        h.reset();
        EXPECT_EQ(p.Delete(1, 1), S_OK);
        EXPECT_EQ(inside, "<no array>");
        EXPECT_EQ(redim, S_OK) << "a new array from inside the release";
        EXPECT_EQ(Picture(p), "0..1: _ _");
    }
    {
        PlexumMembers p;
        ASSERT_EQ(ReDim(p, {1, 2, 1, 2}), S_OK);
        unique_variant a = Owned(Str("a"));
        ASSERT_EQ(Write(p, 1, Rest{I4(1)}, *a.get()), S_OK);
        std::string inside;
        ElementHook* hook = ElementHook::Create([&] {
            inside = Picture(p);
            p.Insert(1, 1);
        });
        unique_variant h = Owned(Unk(hook));
        hook->Release();
        ASSERT_EQ(Write(p, 2, Rest{I4(1)}, *h.get()), S_OK);
        h.reset();
        // DeleteDim(2) keeps column 1 and drops column 2; DeleteDim(1) keeps
        // row 1 and drops row 2, which holds the hook.
        EXPECT_EQ(p.DeleteDim(1), S_OK);
        EXPECT_EQ(inside, "1..2: a _");
        EXPECT_EQ(Picture(p), "1..3: _ a _");
    }
    EXPECT_EQ(client_hooks::Alive(), 0);
}

// An index whose default property reads or changes the same object: the
// indices are converted before the element is looked up, each call with its
// own index vector, so the outer call reaches the element its indices name
// in the array as the conversion left it.
TEST(Reentrancy, IndexWhoseDefaultPropertyCallsBack) {
    struct Row {
        const char* what;
        std::function<void(PlexumMembers&)> inProperty;
        bool write;
        HRESULT expected;
        const char* result;  // the value read, or the array left by a write
    };
    const Row rows[] = {
        {"reads (3, 0): the outer read still gets (2, 1)",
         [](PlexumMembers& p) {
             unique_variant out;
             Read(p, 3, Rest{I4(0)}, out.get());
         },
         false, S_OK, "2,1"},
        {"Insert(2, 0) shifts the columns first: (2, 1) then holds 2,0",
         [](PlexumMembers& p) { p.Insert(2, 0); }, false, S_OK, "2,0"},
        {"Clear empties it first", [](PlexumMembers& p) { p.Clear(); }, false, S_OK, "_"},
        {"ReDim 1..1 x 0..0 leaves no (2, 1)", [](PlexumMembers& p) { ReDim(p, {1, 1, 0, 0}); },
         false, DISP_E_BADINDEX, "_"},
        {"Delete(1, 1) first: the write lands on the row that was 3",
         [](PlexumMembers& p) { p.Delete(1, 1); }, true, S_OK,
         "1..2 x 0..2: 2,0 2,1 2,2 3,0 w 3,2"},
        {"a write of (2, 1) first: the outer write replaces it",
         [](PlexumMembers& p) {
             unique_variant x = Owned(Str("x"));
             Write(p, 2, Rest{I4(1)}, *x.get());
         },
         true, S_OK, "1..3 x 0..2: 1,0 1,1 1,2 2,0 w 2,2 3,0 3,1 3,2"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        PlexumMembers p;
        ASSERT_EQ(ReDim(p, {1, 3, 0, 2}), S_OK);
        for (LONG i = 1; i <= 3; ++i) {
            for (LONG j = 0; j <= 2; ++j) {
                unique_variant tag = Owned(Str(Tag({i, j})));
                ASSERT_EQ(Write(p, i, Rest{I4(j)}, *tag.get()), S_OK);
            }
        }
        auto* index = IndexHook::Create(1, [&] { row.inProperty(p); });
        unique_variant s;
        V_VT(s.get()) = VT_DISPATCH;
        V_DISPATCH(s.get()) = index;
        VARIANT asArgument;
        std::memcpy(static_cast<void*>(&asArgument), s.get(), sizeof(VARIANT));
        Rest rest{};
        rest.v[0] = asArgument;
        index->AddRef();  // for the copy the Rest owns
        if (row.write) {
            unique_variant w = Owned(Str("w"));
            EXPECT_EQ(Write(p, 2, rest, *w.get()), row.expected);
            EXPECT_EQ(Picture(p), row.result);
        } else {
            unique_variant out;
            EXPECT_EQ(Read(p, 2, rest, out.get()), row.expected);
            EXPECT_EQ(Text(*out.get()), row.result);
        }
        EXPECT_EQ(index->reads, 1);
    }
}

}  // namespace
