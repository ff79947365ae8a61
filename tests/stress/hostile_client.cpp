// A hostile client of the built module, loaded by its path, for seeded rounds:
//
//   hostile_client <part> <seeds> <rounds> [first seed]
//
// part "elements": the array's elements are client objects (some of them
// inside native arrays) whose releases, and now and then whose AddRefs (as
// Value, Get, Next, ToArray, FromArray or Slice copies them), call random
// members of the array that holds them, drop and take references to it,
// enumerate and reshape it, move the whole array in and out, sort, slice
// and cut it, and store more such elements, while the client does the same
// from outside, through both doors (IPlexum and IPlexumArrays2). After
// every round, every reference count the client can see is what its own
// references make it; after every seed every object, enumerator and client
// object is gone and the module may be unloaded.
//
// part "door": random parameter blocks through IDispatch::Invoke for every
// DISPID of both interfaces and a few they do not have: argument counts,
// types, by-reference values, named arguments, null pointers. Every answer
// is a result code; a success hands back a well-formed result, and the
// arguments and every client object come back as they were given.
//
// Exit 0 when all held, 1 at the first failure (seed and round printed), 3
// on a crash. Run with Wine's heap checking (run-hostile.sh), which reports
// a use after free or a double free as a ":heap:" line.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "support/client_hooks.h"
#include "support/crash_report.h"
#include "support/late_bound.h"
#include "support/variants.h"
#include "platform/raii.h"
#include "server/built_module.h"
#include "object/guids.h"
#include "plexum_arrays_h.h"

namespace {

using client_hooks::ElementHook;
using client_hooks::IndexHook;
using platform::com_ptr;
using server_tests::BuiltModule;
using testing_support::Arguments;
using testing_support::I4;
using testing_support::IntList;
using testing_support::LateCall;
using testing_support::Missing;

// The first failure: where, and what.
struct Outcome {
    std::string failure;
    void Fail(const std::string& what) {
        if (failure.empty()) failure = what;
    }
};

// Takes a variant's value out and releases it: code that release runs finds
// the variable already empty.
void Drop(VARIANT* v) {
    VARIANT taken = *v;
    VariantInit(v);
    VariantClear(&taken);
}

// A call's answer may be a success or a failure; a success code other than
// S_OK and S_FALSE, or a failure without the severity bit, is not an answer
// of the module's.
bool IsAnswer(HRESULT hr) { return hr == S_OK || hr == S_FALSE || FAILED(hr); }

// ============================================================================
// elements
// ============================================================================

// What the runs did, for the summary line.
struct Tally {
    long actions = 0;        // member calls, reference moves, walks
    long fromReleases = 0;   // of those, made by code an element's release or AddRef ran
    long fromAddRefs = 0;    // of those, made by code an element's AddRef ran
    long hooks = 0;          // client objects stored
    long kept = 0;           // references taken while their object's final release ran
    long calls = 0;          // Invoke calls of the door
    long failures = 0;       // of those, answered with a failure
};
Tally tally;

constexpr int Slots = 4;          // the client's variables
constexpr int MaxDepth = 3;       // client code run inside client code, at most
constexpr int BudgetPerRound = 150;

class World {
public:
    World(IClassFactory* factory, unsigned seed, Outcome& outcome)
        : factory_(factory), random_(seed), outcome_(outcome) {
        for (VARIANT& v : slots_) VariantInit(&v);
    }

    void Round(int round) {
        round_ = round;
        budget_ = BudgetPerRound;
        if (owned_.empty() || Chance(5)) NewObject();
        const int actions = 1 + Pick(4);
        for (int k = 0; k < actions; ++k) Act(0);
        // Now and then the client lets go of an object altogether: its final
        // release runs the releases of everything it holds.
        if (!owned_.empty() && Chance(3)) {
            IPlexum* p = owned_[Pick(static_cast<int>(owned_.size()))];
            for (size_t k = owned_.size(); k-- > 0;)
                if (k < owned_.size() && owned_[k] == p) DropObject(k);
        }
        CheckCounts();
    }

    // Everything the client holds goes; afterwards nothing of the module's
    // may be left.
    void End() {
        budget_ = 0;   // releases from here on run no more actions
        for (VARIANT& v : slots_) Drop(&v);
        while (!enumerators_.empty()) DropEnumerator(enumerators_.size() - 1);
        while (!owned_.empty()) DropObject(owned_.size() - 1);
        // Elements released by the last releases may have stored values in
        // the variables; with no budget they took no references.
        for (VARIANT& v : slots_) Drop(&v);
    }

private:
    struct EnumeratorRef {
        IEnumVARIANT* enumerator;
        IPlexum* source;   // null once its final release let its array go
    };

    // --- randomness -------------------------------------------------------
    int Pick(int n) { return static_cast<int>(random_() % static_cast<unsigned>(n)); }
    bool Chance(int oneIn) { return Pick(oneIn) == 0; }
    LONG Small() { return static_cast<LONG>(Pick(7)) - 2; }   // -2..4
    // An index of dimension `d` (1 or 2) of p: inside its bounds mostly.
    LONG IndexOf(IPlexum* p, SHORT d) {
        LONG lower = 0, upper = -1;
        if (Chance(4) || FAILED(p->get_LowerBound(d, &lower)) || FAILED(p->get_UpperBound(d, &upper)) ||
            upper < lower)
            return Small();
        return lower + Pick(static_cast<int>(upper - lower + 1));
    }

    void Check(bool ok, const char* what, HRESULT hr = S_OK) {
        if (ok) return;
        char text[256];
        std::snprintf(text, sizeof text, "round %d: %s (0x%08lX)", round_, what,
                      static_cast<unsigned long>(hr));
        outcome_.Fail(text);
    }
    void Answer(HRESULT hr, const char* what) { Check(IsAnswer(hr), what, hr); }

    // --- the object a call may use -----------------------------------------
    // One the client owns, or the one whose call or final release is running
    // (alive for as long as it runs), or none.
    IPlexum* Target() {
        if (!owned_.empty() && (!pinned_ || Chance(2))) return owned_[Pick(static_cast<int>(owned_.size()))];
        return pinned_;
    }

    // Runs a call of `p` with `p` known alive while it runs.
    template <typename F>
    void On(IPlexum* p, F call) {
        IPlexum* outer = pinned_;
        pinned_ = p;
        call();
        pinned_ = outer;
    }

    void NewObject() {
        IPlexum* p = nullptr;
        const HRESULT hr = factory_->CreateInstance(nullptr, IID_IPlexum, reinterpret_cast<void**>(&p));
        Check(SUCCEEDED(hr) && p, "CreateInstance", hr);
        if (!p) return;
        owned_.push_back(p);
        On(p, [&] { Answer(ReDimRandom(p), "ReDim of a new object"); });
    }

    // --- releasing what the client holds -------------------------------------
    void DropObject(size_t at) {
        IPlexum* p = owned_[at];
        owned_.erase(owned_.begin() + static_cast<std::ptrdiff_t>(at));
        // A final release runs with the object alive.
        IPlexum* outer = dying_;
        dying_ = p;
        On(p, [&] { p->Release(); });
        dying_ = outer;
    }

    // While it goes, its array is alive: the enumerator holds it until its
    // own final release lets it go, and that array's final release runs
    // with the array alive. Code run then may take a reference to the
    // enumerator, which then lives on without array.
    void DropEnumerator(size_t at) {
        const EnumeratorRef ref = enumerators_[at];
        enumerators_.erase(enumerators_.begin() + static_cast<std::ptrdiff_t>(at));
        const bool last = RefsTo(ref.enumerator) == 0;
        IEnumVARIANT* outerEnumerator = pinnedEnumerator_;
        IPlexum* outer = pinned_;
        pinnedEnumerator_ = ref.enumerator;
        if (last && ref.source) pinned_ = ref.source;
        ref.enumerator->Release();
        pinnedEnumerator_ = outerEnumerator;
        pinned_ = outer;
        if (!last) return;
        for (EnumeratorRef& e : enumerators_)
            if (e.enumerator == ref.enumerator) e.source = nullptr;
    }

    size_t RefsTo(IEnumVARIANT* e) const {
        size_t n = 0;
        for (const EnumeratorRef& r : enumerators_) n += r.enumerator == e;
        return n;
    }

    // --- actions -----------------------------------------------------------
    void Act(int depth) {
        if (budget_ <= 0 || depth > MaxDepth || !outcome_.failure.empty()) return;
        --budget_;
        ++tally.actions;
        if (depth > 0) ++tally.fromReleases;
        switch (Pick(18)) {
            case 0: case 1: WriteValue(depth); break;
            case 2: ReadValue(depth); break;
            case 3: Reshape(); break;
            case 4: if (IPlexum* p = Target()) On(p, [&] { p->Clear(); }); break;
            case 5: Enumerate(); break;
            case 6: WalkEnumerator(); break;
            case 7: TakeReference(); break;
            case 8: DropReference(); break;
            case 9: DropSlot(); break;
            case 10: LateBound(depth); break;
            case 11: ReadWithIndexHook(depth); break;
            case 12: Reshape(); break;
            case 13: if (IPlexum* p = Target()) {
                         VARIANT_BOOL b = 0;
                         On(p, [&] {
                             Answer(p->get_AutoReDim(&b), "get_AutoReDim");
                             Answer(p->put_AutoReDim(Chance(2) ? 0 : -1), "put_AutoReDim");
                         });
                     }
                     break;
            case 14: WriteValue(depth); break;
            case 15: WholeArray(depth); break;
            case 16: Reorder(depth); break;
            default: ReadValue(depth); break;
        }
    }

    // Through the second interface: the array out into one of the client's
    // variables, or a native array in, whose elements may be hooks and
    // which replaces (and so releases) every element the array had.
    void WholeArray(int depth) {
        const bool out = Chance(2);
        // The source first: making its values may run actions (a copy's
        // AddRef) that drop the client's reference to any object.
        SAFEARRAY* source = nullptr;
        if (!out) {
            SAFEARRAYBOUND bounds[2] = {{static_cast<ULONG>(Pick(3)), Small()}, {2, Small()}};
            source = SafeArrayCreate(VT_VARIANT, 1 + Pick(2), bounds);
            if (!source) return;
            const ULONG count = bounds[0].cElements * (source->cDims == 2 ? 2u : 1u);
            for (ULONG k = 0; k < count; ++k) static_cast<VARIANT*>(source->pvData)[k] = NewValue(depth);
        }
        IPlexum* p = Target();
        IPlexumArrays* arrays = nullptr;
        if (p) {
            Check(SUCCEEDED(p->QueryInterface(IID_IPlexumArrays, reinterpret_cast<void**>(&arrays))),
                  "QueryInterface(IID_IPlexumArrays)");
        }
        if (!arrays) {
            SafeArrayDestroy(source);
            return;
        }
        // As a script host: no reference of the client's own for the call,
        // whose copies and releases may drop every other one.
        arrays->Release();
        // Only the call runs with the object pinned: once it returns, the
        // object may be gone.
        if (out) {
            VARIANT result;
            VariantInit(&result);
            HRESULT hr = E_FAIL;
            On(p, [&] { hr = arrays->get_ToArray(&result); });
            Answer(hr, "ToArray");
            // The new value in first: the old one's release may run actions
            // that write the same variable.
            VARIANT* into = &slots_[Pick(Slots)];
            VARIANT old = *into;
            *into = result;
            VariantClear(&old);
            return;
        }
        VARIANT given;
        V_VT(&given) = VT_ARRAY | VT_VARIANT;
        V_ARRAY(&given) = source;
        HRESULT hr = E_FAIL;
        On(p, [&] { hr = arrays->FromArray(given); });
        Answer(hr, "FromArray");
        SafeArrayDestroy(source);
    }

    // An argument of the reorders: left out, a small integer, a Boolean, or a
    // value as an element takes one (a hook among them: a key or a searched
    // value that is an object is refused, an index one converts nothing).
    VARIANT ReorderArgument(int depth) {
        switch (Pick(5)) {
            case 0: return Missing();
            case 1: case 2: return I4(1 + Pick(3) - (Chance(4) ? 2 : 0));
            case 3: {
                VARIANT v;
                VariantInit(&v);
                V_VT(&v) = VT_BOOL;
                V_BOOL(&v) = Chance(2) ? VARIANT_TRUE : VARIANT_FALSE;
                return v;
            }
            default: return NewValue(depth);
        }
    }

    // Through IPlexumArrays2: the elements reordered (moved, never copied),
    // found, copied out (Slice: the copies' AddRefs), or a run of indices
    // opened or removed (DeleteRange releases what it removes).
    void Reorder(int depth) {
        // The arguments first: making their values may run actions that drop
        // the client's reference to any object.
        VARIANT a[4];
        for (VARIANT& v : a) v = ReorderArgument(depth);
        const int member = Pick(8);
        const SHORT dim = static_cast<SHORT>(1 + Pick(3));
        const LONG first = Small();
        const LONG last = first + Pick(3);
        const LONG count = Pick(4) - 1;
        IPlexum* p = Target();
        IPlexumArrays2* arrays = nullptr;
        if (p) {
            Check(SUCCEEDED(p->QueryInterface(IID_IPlexumArrays2, reinterpret_cast<void**>(&arrays))),
                  "QueryInterface(IID_IPlexumArrays2)");
        }
        if (!arrays) {
            for (VARIANT& v : a) VariantClear(&v);
            return;
        }
        // As a script host: no reference of the client's own for the call.
        arrays->Release();
        static const char* const names[] = {"Sort", "Find", "Search", "Reverse", "Transpose",
                                            "Slice", "InsertRange", "DeleteRange"};
        VARIANT result;
        VariantInit(&result);
        LONG at = 0;
        HRESULT hr = E_FAIL;
        On(p, [&] {
            switch (member) {
                case 0: hr = arrays->Sort(a[0], a[1], a[2], a[3]); break;
                case 1: hr = arrays->Find(a[0], a[1], a[2], a[3], &result); break;
                case 2: hr = arrays->Search(a[0], a[1], a[2], a[3], &at); break;
                case 3: hr = arrays->Reverse(a[0]); break;
                case 4: hr = arrays->Transpose(a[0], a[1]); break;
                case 5: hr = arrays->Slice(dim, first, last, &result); break;
                case 6: hr = arrays->InsertRange(dim, first, count); break;
                default: hr = arrays->DeleteRange(dim, first, count); break;
            }
        });
        Answer(hr, names[member]);
        // A slice is kept in a variable as ToArray's copy is; the new value
        // in first, since the old one's release may run actions.
        VARIANT* into = &slots_[Pick(Slots)];
        VARIANT old = *into;
        *into = result;
        VariantClear(&old);
        for (VARIANT& v : a) VariantClear(&v);
    }

    // Now and then an element's AddRef runs an action one level deeper, each
    // time it is copied: inside the copies of Value, Get, Next, ToArray and
    // FromArray, and inside the platform's copy of an array that holds it.
    void ArmAddRef(ElementHook* hook, int inner) {
        World* self = this;
        hook->OnNextAddRef([self, hook, inner] {
            self->ArmAddRef(hook, inner);
            if (self->Chance(2)) {
                ++tally.fromAddRefs;
                self->Act(inner);
            }
        });
    }

    // An element whose last release runs up to two actions one level deeper,
    // and now and then whose AddRef runs one.
    VARIANT NewHook(int depth) {
        World* self = this;
        const int inner = depth + 1;
        ++tally.hooks;
        ElementHook* hook = ElementHook::Create([self, inner] {
            // As a Class_Terminate that does `Set keep = a`.
            if (self->dying_ && self->budget_ > 0 && self->Chance(3)) {
                ++tally.kept;
                self->dying_->AddRef();
                self->owned_.push_back(self->dying_);
            }
            const int actions = self->Pick(3);
            for (int k = 0; k < actions; ++k) self->Act(inner);
        });
        if (Chance(3)) ArmAddRef(hook, inner);
        VARIANT v;
        VariantInit(&v);
        V_VT(&v) = VT_UNKNOWN;
        V_UNKNOWN(&v) = hook;   // the variant takes the creation's reference
        return v;
    }

    // A native array of two values, which the module keeps as one element:
    // its copies (Value, Get, Next, ToArray) copy the hooks in it.
    VARIANT NewArray(int depth) {
        VARIANT v;
        VariantInit(&v);
        SAFEARRAY* array = SafeArrayCreateVector(VT_VARIANT, 0, 2);
        if (!array) return v;
        for (LONG k = 0; k < 2; ++k)
            static_cast<VARIANT*>(array->pvData)[k] = Chance(2) ? NewHook(depth) : NewValue(MaxDepth);
        V_VT(&v) = VT_ARRAY | VT_VARIANT;
        V_ARRAY(&v) = array;
        return v;
    }

    // A value to store: a hook, text, a number, or a copy of a variable.
    VARIANT NewValue(int depth) {
        VARIANT v;
        VariantInit(&v);
        switch (Pick(depth < MaxDepth ? 7 : 3)) {
            case 0:
                V_VT(&v) = VT_BSTR;
                V_BSTR(&v) = SysAllocString(L"text");
                break;
            case 1: v = I4(Pick(100)); break;
            case 2: {
                // Not an array (a ToArray result): the platform copies an array
                // element by element, and a hook's AddRef that drops the array
                // being copied frees it under that copy.
                VARIANT* from = &slots_[Pick(Slots)];
                if (!(V_VT(from) & VT_ARRAY)) VariantCopy(&v, from);
                break;
            }
            case 3: v = NewArray(depth); break;
            default: v = NewHook(depth); break;
        }
        return v;
    }

    // Indices for Value: the first and the second, the rest omitted.
    void WriteValue(int depth) {
        // The value first: making it may run actions (a copy's AddRef) that
        // drop the client's reference to any object.
        VARIANT value = NewValue(depth);
        IPlexum* p = Target();
        if (!p) {
            Drop(&value);
            return;
        }
        On(p, [&] {
            if (Chance(2)) {
                const VARIANT m = Missing();
                Answer(p->put_Value(IndexOf(p, 1), I4(IndexOf(p, 2)), m, m, m, m, m, m, m, m, value),
                       "put_Value");
            } else {
                SAFEARRAY* at = IntList({IndexOf(p, 1), IndexOf(p, 2)});
                Answer(p->Set(value, &at), "Set");
                SafeArrayDestroy(at);
            }
        });
        Drop(&value);
    }

    // Into one of the client's variables: its old value goes inside the call.
    void ReadValue(int) {
        IPlexum* p = Target();
        if (!p) return;
        VARIANT* into = &slots_[Pick(Slots)];
        On(p, [&] {
            if (Chance(2)) {
                const VARIANT m = Missing();
                Answer(p->get_Value(IndexOf(p, 1), I4(IndexOf(p, 2)), m, m, m, m, m, m, m, m, into),
                       "get_Value");
            } else {
                SAFEARRAY* at = IntList({IndexOf(p, 1), IndexOf(p, 2)});
                Answer(p->Get(into, &at), "Get");
                SafeArrayDestroy(at);
            }
        });
    }

    void ReadWithIndexHook(int depth) {
        IPlexum* p = Target();
        if (!p || depth >= MaxDepth) return;
        World* self = this;
        const int inner = depth + 1;
        IndexHook* index = IndexHook::Create(Small(), [self, inner] { self->Act(inner); });
        VARIANT at;
        VariantInit(&at);
        V_VT(&at) = VT_DISPATCH;
        V_DISPATCH(&at) = index;
        VARIANT* into = &slots_[Pick(Slots)];
        On(p, [&] {
            const VARIANT m = Missing();
            Answer(p->get_Value(Small(), at, m, m, m, m, m, m, m, m, into), "get_Value, an index object");
        });
        Drop(&at);
    }

    HRESULT ReDimRandom(IPlexum* p) {
        const int dims = 1 + Pick(3);
        std::vector<LONG> pairs;
        for (int d = 0; d < dims; ++d) {
            const LONG lower = Small();
            pairs.push_back(lower);
            pairs.push_back(lower + Pick(3));
        }
        SAFEARRAY* list = IntList(pairs);
        const HRESULT hr = p->ReDim(&list);
        SafeArrayDestroy(list);
        return hr;
    }

    void Reshape() {
        IPlexum* p = Target();
        if (!p) return;
        On(p, [&] {
            const SHORT dim = static_cast<SHORT>(1 + Pick(3));
            switch (Pick(5)) {
                case 0: Answer(ReDimRandom(p), "ReDim"); break;
                case 1: Answer(p->Insert(dim, Small()), "Insert"); break;
                case 2: Answer(p->Delete(dim, Small()), "Delete"); break;
                case 3: Answer(p->InsertDim(dim, Small(), Small() + 1), "InsertDim"); break;
                default: Answer(p->DeleteDim(dim), "DeleteDim"); break;
            }
        });
    }

    void Enumerate() {
        IPlexum* p = Target();
        if (!p) return;
        VARIANT result;
        VariantInit(&result);
        Arguments none;
        HRESULT hr = E_FAIL;
        On(p, [&] {
            hr = LateCall(p, DISPID_NEWENUM, DISPATCH_METHOD | DISPATCH_PROPERTYGET, none.params(), &result).hr;
        });
        Check(hr == S_OK && V_VT(&result) == VT_UNKNOWN, "DISPID_NEWENUM", hr);
        IEnumVARIANT* e = nullptr;
        if (V_VT(&result) == VT_UNKNOWN && V_UNKNOWN(&result) &&
            SUCCEEDED(V_UNKNOWN(&result)->QueryInterface(IID_IEnumVARIANT, reinterpret_cast<void**>(&e))))
            enumerators_.push_back({e, p});
        VariantClear(&result);
    }

    void WalkEnumerator() {
        if (enumerators_.empty()) return;
        const EnumeratorRef ref = enumerators_[Pick(static_cast<int>(enumerators_.size()))];
        IEnumVARIANT* e = ref.enumerator;
        // Held for the walk: the walk's releases may drop the client's.
        e->AddRef();
        enumerators_.push_back(ref);
        switch (Pick(4)) {
            case 0: {
                VARIANT got[3];
                for (VARIANT& v : got) VariantInit(&v);
                ULONG fetched = 99;
                const ULONG n = 1 + static_cast<ULONG>(Pick(3));
                const HRESULT hr = e->Next(n, got, &fetched);
                Check((hr == S_OK && fetched == n) || (hr == S_FALSE && fetched < n) ||
                          (FAILED(hr) && fetched == 0),
                      "Next's count", hr);
                for (ULONG k = 0; k < 3; ++k) {
                    // The client keeps one now and then, and lets the rest go.
                    if (k < fetched && Chance(2)) {
                        VARIANT* slot = &slots_[Pick(Slots)];
                        VARIANT old = *slot;
                        *slot = got[k];
                        VariantClear(&old);
                    } else {
                        Drop(&got[k]);
                    }
                }
                break;
            }
            case 1: Answer(e->Skip(static_cast<ULONG>(Pick(3))), "Skip"); break;
            case 2: Answer(e->Reset(), "Reset"); break;
            default: {
                IEnumVARIANT* clone = nullptr;
                const HRESULT hr = e->Clone(&clone);
                Check(hr == S_OK && clone, "Clone", hr);
                if (clone) enumerators_.push_back({clone, ref.source});
                break;
            }
        }
        for (size_t k = enumerators_.size(); k-- > 0;) {
            if (enumerators_[k].enumerator == e) {
                DropEnumerator(k);
                break;
            }
        }
    }

    // A reference to the object whose call or final release is running (as
    // a script's Class_Terminate does with `Set keep = a`), or to one the
    // client has; or to the enumerator whose final release is running.
    void TakeReference() {
        if (pinnedEnumerator_ && Chance(2)) {
            ++tally.kept;
            pinnedEnumerator_->AddRef();
            enumerators_.push_back({pinnedEnumerator_, nullptr});
            return;
        }
        IPlexum* p = Target();
        if (!p) return;
        p->AddRef();
        owned_.push_back(p);
    }

    void DropReference() {
        if (!enumerators_.empty() && Chance(3)) {
            DropEnumerator(static_cast<size_t>(Pick(static_cast<int>(enumerators_.size()))));
            return;
        }
        if (!owned_.empty()) DropObject(static_cast<size_t>(Pick(static_cast<int>(owned_.size()))));
    }

    void DropSlot() {
        IPlexum* outer = pinned_;
        pinned_ = nullptr;   // the value's release may come after its array went
        Drop(&slots_[Pick(Slots)]);
        pinned_ = outer;
    }

    // The other door: a few members late-bound.
    void LateBound(int depth) {
        std::vector<VARIANT> args;   // left to right
        DISPID id = 0;
        WORD flags = DISPATCH_METHOD;
        switch (Pick(4)) {
            case 0: id = 103; break;   // Clear
            case 1: {   // ReDim lower, upper
                id = 105;
                const LONG lower = Small();
                args = {I4(lower), I4(lower + Pick(3))};
                break;
            }
            case 2:   // Value(i) = value
                id = DISPID_VALUE;
                flags = DISPATCH_PROPERTYPUT;
                args = {I4(Small()), NewValue(depth)};
                break;
            default:   // Get into a variable, by reference
                id = 112;
                args = {testing_support::ByRef(&slots_[Pick(Slots)]), I4(Small()), I4(Small())};
                break;
        }
        Arguments call(std::move(args), flags);
        // The object after the arguments: making a value may run actions
        // that drop the client's reference to any object.
        IPlexum* p = Target();
        if (!p) return;
        VARIANT result;
        VariantInit(&result);
        HRESULT hr = E_FAIL;
        On(p, [&] { hr = LateCall(p, id, flags, call.params(), &result).hr; });
        Answer(hr, "a late-bound call");
        Drop(&result);
    }

    // --- between rounds ------------------------------------------------------
    // No call runs: an object's count is the client's references and one for
    // each live enumerator of it; an enumerator's is the client's.
    void CheckCounts() {
        for (IPlexum* p : owned_) {
            ULONG expected = 0;
            for (IPlexum* q : owned_) expected += q == p;
            std::vector<IEnumVARIANT*> seen;
            for (const EnumeratorRef& e : enumerators_) {
                if (e.source != p) continue;
                bool counted = false;
                for (IEnumVARIANT* s : seen) counted = counted || s == e.enumerator;
                if (!counted) {
                    seen.push_back(e.enumerator);
                    ++expected;
                }
            }
            p->AddRef();
            const ULONG count = p->Release();
            Check(count == expected, "an object's reference count is not the client's references");
        }
        for (const EnumeratorRef& e : enumerators_) {
            e.enumerator->AddRef();
            const ULONG count = e.enumerator->Release();
            Check(count == RefsTo(e.enumerator), "an enumerator's reference count is not the client's");
        }
    }

    IClassFactory* factory_;
    std::mt19937 random_;
    Outcome& outcome_;
    int round_ = 0;
    int budget_ = 0;
    std::vector<IPlexum*> owned_;                // references the client holds
    std::vector<EnumeratorRef> enumerators_;     // likewise
    IPlexum* pinned_ = nullptr;                  // alive while its call runs
    IEnumVARIANT* pinnedEnumerator_ = nullptr;   // in its release
    IPlexum* dying_ = nullptr;                   // in a release of the client's
    VARIANT slots_[Slots];
};

// ============================================================================
// door
// ============================================================================

const DISPID Dispids[] = {0, 101, 102, 103, 104, 105, 106, 107, 108, 109, 110, 111, 112, 113,
                          DISPID_NEWENUM, -552 /* AboutBox */, 201 /* ToArray */, 202 /* FromArray */,
                          203, 204, 205, 206, 207, 208, 209, 210 /* IPlexumArrays2 */,
                          114, 211, 1, -1, 0x7fffffff};
// The members as a caller that means well calls them: the kind of call and
// the argument counts it takes.
struct Member {
    DISPID id;
    WORD flags;
    UINT fewest;
    UINT most;
    bool put;   // the last argument is the value, named DISPID_PROPERTYPUT
};
const Member Members[] = {
    {0, DISPATCH_PROPERTYGET, 1, 10, false},     {0, DISPATCH_PROPERTYPUT, 2, 11, true},
    {101, DISPATCH_PROPERTYGET, 1, 1, false},    {108, DISPATCH_PROPERTYGET, 1, 1, false},
    {109, DISPATCH_PROPERTYGET, 1, 1, false},    {104, DISPATCH_PROPERTYGET, 0, 0, false},
    {103, DISPATCH_METHOD, 0, 0, false},         {102, DISPATCH_METHOD, 1, 4, false},
    {112, DISPATCH_METHOD, 1, 4, false},         {105, DISPATCH_METHOD, 2, 6, false},
    {106, DISPATCH_METHOD, 2, 2, false},         {107, DISPATCH_METHOD, 2, 2, false},
    {110, DISPATCH_METHOD, 3, 3, false},         {111, DISPATCH_METHOD, 1, 1, false},
    {113, DISPATCH_PROPERTYGET, 0, 0, false},    {113, DISPATCH_PROPERTYPUT, 1, 1, true},
    {DISPID_NEWENUM, DISPATCH_METHOD, 0, 0, false},
    {201, DISPATCH_PROPERTYGET, 0, 0, false},    {202, DISPATCH_METHOD, 1, 1, false},
    // IPlexumArrays2: Sort, Find, Search, Reverse, Transpose, Slice,
    // InsertRange, DeleteRange.
    {203, DISPATCH_METHOD, 0, 4, false},         {204, DISPATCH_METHOD, 1, 4, false},
    {205, DISPATCH_METHOD, 1, 4, false},         {206, DISPATCH_METHOD, 0, 1, false},
    {207, DISPATCH_METHOD, 0, 2, false},         {208, DISPATCH_METHOD, 3, 3, false},
    {209, DISPATCH_METHOD, 3, 3, false},         {210, DISPATCH_METHOD, 3, 3, false},
};
const WORD FlagChoices[] = {DISPATCH_METHOD, DISPATCH_PROPERTYGET, DISPATCH_METHOD | DISPATCH_PROPERTYGET,
                            DISPATCH_PROPERTYPUT, DISPATCH_PROPERTYPUTREF, 0, 0xffff};

class Door {
public:
    Door(IPlexum* p, unsigned seed, Outcome& outcome) : p_(p), random_(seed), outcome_(outcome) {}

    void Round(int round) {
        round_ = round;
        // The array is reshaped now and then so that reads find elements.
        if (Pick(8) == 0) {
            SAFEARRAY* list = IntList({0, 2, 0, 2});
            p_->ReDim(&list);
            SafeArrayDestroy(list);
        }
        Call();
        // Client objects given as arguments are held by nothing but the
        // elements they were written to.
        p_->Clear();
        if (client_hooks::Alive() != 0) Fail("a reference to a client object given to the call was kept");
        p_->AddRef();
        if (p_->Release() != 1) Fail("the object's reference count changed");
    }

private:
    int Pick(int n) { return static_cast<int>(random_() % static_cast<unsigned>(n)); }
    void Fail(const std::string& what) {
        char text[64];
        std::snprintf(text, sizeof text, "round %d: ", round_);
        outcome_.Fail(text + what);
    }

    // Variables that by-reference arguments point at.
    struct Targets {
        VARIANT variant;
        LONG i4 = 3;
        BSTR text = nullptr;
        Targets() { VariantInit(&variant); }
        ~Targets() {
            Drop(&variant);
            SysFreeString(text);
        }
    };

    VARIANT Argument(Targets& t) {
        VARIANT v;
        VariantInit(&v);
        switch (Pick(19)) {
            case 0: break;   // Empty
            case 1: V_VT(&v) = VT_NULL; break;
            case 2: v = I4(Pick(5) - 1); break;
            case 3: V_VT(&v) = VT_I2; V_I2(&v) = static_cast<SHORT>(Pick(4)); break;
            case 4: V_VT(&v) = VT_R8; V_R8(&v) = Pick(2) ? 2147483648.0 : 1.5; break;
            case 5: V_VT(&v) = VT_BSTR; V_BSTR(&v) = SysAllocString(Pick(2) ? L"1" : L"zz"); break;
            case 6: V_VT(&v) = VT_BSTR; V_BSTR(&v) = nullptr; break;
            case 7: v = Missing(); break;
            case 8: V_VT(&v) = VT_BOOL; V_BOOL(&v) = VARIANT_TRUE; break;
            case 9: V_VT(&v) = VT_DISPATCH; V_DISPATCH(&v) = nullptr; break;
            case 10: {
                ElementHook* hook = ElementHook::Create(nullptr);
                V_VT(&v) = VT_UNKNOWN;
                V_UNKNOWN(&v) = hook;
                break;
            }
            case 11: {
                IndexHook* index = IndexHook::Create(1, nullptr);
                V_VT(&v) = VT_DISPATCH;
                V_DISPATCH(&v) = index;
                break;
            }
            case 12: V_VT(&v) = VT_BYREF | VT_VARIANT; V_VARIANTREF(&v) = &t.variant; break;
            case 13: V_VT(&v) = VT_BYREF | VT_I4; V_I4REF(&v) = &t.i4; break;
            case 14: V_VT(&v) = VT_BYREF | VT_BSTR; V_BSTRREF(&v) = &t.text; break;
            case 15: {
                V_VT(&v) = VT_ARRAY | VT_VARIANT;
                V_ARRAY(&v) = IntList({1, 2});
                break;
            }
            case 16: V_VT(&v) = VT_I8; V_I8(&v) = (1LL << 40); break;
            case 17:   // a by-reference argument that names no variable
                V_VT(&v) = static_cast<VARTYPE>(VT_BYREF | (Pick(2) ? VT_VARIANT : VT_I4));
                V_BYREF(&v) = nullptr;
                break;
            default: V_VT(&v) = VT_ERROR; V_ERROR(&v) = E_FAIL; break;
        }
        return v;
    }

    void Call() {
        Targets targets;
        VARIANT args[14];
        DISPID names[14];
        // Half the calls are made as a caller that means well makes them,
        // with arguments of any kind; the others are anything at all.
        const bool meant = Pick(2) == 0;
        const Member& member = Members[Pick(sizeof Members / sizeof Members[0])];
        const UINT count = meant ? member.fewest + static_cast<UINT>(Pick(static_cast<int>(member.most - member.fewest + 1)))
                                 : static_cast<UINT>(Pick(8) == 0 ? 11 + Pick(3) : Pick(5));
        for (UINT k = 0; k < count; ++k) args[k] = Pick(2) ? Argument(targets) : I4(Pick(4));
        UINT named = 0;
        if (meant && member.put) named = 1;
        if (!meant && count > 0 && Pick(3) == 0) named = 1 + static_cast<UINT>(Pick(static_cast<int>(count)));
        for (UINT k = 0; k < named; ++k) {
            const DISPID choices[] = {DISPID_PROPERTYPUT, 0, 1, 2, -7};
            names[k] = meant ? DISPID_PROPERTYPUT : choices[Pick(5)];
        }
        DISPPARAMS params = {args, names, count, named};
        switch (meant ? 99 : Pick(12)) {
            case 0: params.rgvarg = nullptr; break;
            case 1: params.rgdispidNamedArgs = nullptr; break;
            case 2: params.cNamedArgs = count + 1; break;
            default: break;
        }
        const bool noBlock = !meant && Pick(16) == 0;
        VARIANT result;
        VariantInit(&result);
        EXCEPINFO info = {};
        UINT argErr = 12345;
        const DISPID id = meant ? member.id : Dispids[Pick(sizeof Dispids / sizeof Dispids[0])];
        const WORD flags = meant ? member.flags : FlagChoices[Pick(sizeof FlagChoices / sizeof FlagChoices[0])];
        const bool withInfo = Pick(4) != 0;
        const HRESULT hr = p_->Invoke(id, IID_NULL, 0, flags, noBlock ? nullptr : &params,
                                      Pick(4) ? &result : nullptr, withInfo ? &info : nullptr,
                                      Pick(4) ? &argErr : nullptr);
        ++tally.calls;
        if (FAILED(hr)) ++tally.failures;
        if (!IsAnswer(hr)) Fail("Invoke answered a success code of no meaning");
        if (SUCCEEDED(hr)) {
            // A well-formed result, whatever it is: it copies and clears.
            VARIANT copy;
            VariantInit(&copy);
            if (FAILED(VariantCopy(&copy, &result))) Fail("Invoke handed back a result that does not copy");
            VariantClear(&copy);
        }
        if (withInfo && hr == DISP_E_EXCEPTION && SUCCEEDED(info.scode) && info.wCode == 0)
            Fail("an exception without a failure code");
        SysFreeString(info.bstrSource);
        SysFreeString(info.bstrDescription);
        SysFreeString(info.bstrHelpFile);
        if (FAILED(VariantClear(&result))) Fail("Invoke handed back a result that does not clear");
        for (UINT k = 0; k < count; ++k) {
            if (V_VT(&args[k]) & VT_BYREF) continue;   // the targets go with them
            if (FAILED(VariantClear(&args[k]))) Fail("an argument came back changed");
        }
    }

    IPlexum* p_;
    std::mt19937 random_;
    Outcome& outcome_;
    int round_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: hostile_client elements|door <seeds> <rounds> [first seed]\n");
        return 2;
    }
    const std::string part = argv[1];
    const int seeds = std::atoi(argv[2]);
    const int rounds = std::atoi(argv[3]);
    const unsigned first = argc > 4 ? static_cast<unsigned>(std::strtoul(argv[4], nullptr, 10)) : 1u;
    if ((part != "elements" && part != "door") || seeds < 1 || rounds < 1) {
        std::fprintf(stderr, "usage: hostile_client elements|door <seeds> <rounds> [first seed]\n");
        return 2;
    }
    crash_report::Install();
    if (FAILED(CoInitialize(nullptr))) return 1;
    int status = 0;
    {
        BuiltModule module;
        if (!module.loaded()) {
            std::fprintf(stderr, "the module %s did not load\n", server_tests::BuiltModulePath().c_str());
            return 1;
        }
        for (unsigned seed = first; seed < first + static_cast<unsigned>(seeds) && status == 0; ++seed) {
            Outcome outcome;
            {
                com_ptr<IClassFactory> factory;
                HRESULT hr = module.getClassObject(CLSID_Plexum, IID_IClassFactory, factory.put_void());
                if (FAILED(hr)) {
                    std::fprintf(stderr, "DllGetClassObject answered 0x%08lX\n", static_cast<unsigned long>(hr));
                    return 1;
                }
                if (part == "elements") {
                    World world(factory.get(), seed, outcome);
                    for (int r = 0; r < rounds && outcome.failure.empty(); ++r) world.Round(r);
                    world.End();
                } else {
                    com_ptr<IPlexum> p;
                    hr = factory->CreateInstance(nullptr, IID_IPlexum, p.put_void());
                    if (FAILED(hr)) outcome.Fail("CreateInstance");
                    Door door(p.get(), seed, outcome);
                    for (int r = 0; r < rounds && outcome.failure.empty() && p; ++r) door.Round(r);
                }
            }
            if (outcome.failure.empty() && client_hooks::Alive() != 0)
                outcome.Fail("client objects left: " + std::to_string(client_hooks::Alive()));
            if (outcome.failure.empty() && module.canUnloadNow() != S_OK)
                outcome.Fail("the module cannot unload: an object or enumerator is left");
            if (!outcome.failure.empty()) {
                std::fprintf(stderr, "%s, seed %u: %s\n", part.c_str(), seed, outcome.failure.c_str());
                status = 1;
            }
        }
    }
    CoUninitialize();
    if (part == "elements")
        std::printf("elements: %ld actions, %ld of them by releases and AddRefs (%ld by AddRefs), "
                    "%ld client objects stored, %ld references taken in a release of the client's\n",
                    tally.actions, tally.fromReleases, tally.fromAddRefs, tally.hooks, tally.kept);
    else
        std::printf("door: %ld calls, %ld answered a failure\n", tally.calls, tally.failures);
    std::printf("%s: %d seeds from %u x %d rounds: %s\n", part.c_str(), seeds, first, rounds,
                status ? "FAILED" : "ok");
    return status;
}
