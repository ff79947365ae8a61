#include "walk_oracle.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>
#include <utility>

#include "platform/result.h"

namespace oracle {

namespace {

// Index lists and bound pairs are lists of VARIANTs; reading an entry of any
// other element type into a VARIANT would misread its bytes.
HRESULT CheckList(SAFEARRAY* list, LONG* lower, LONGLONG* entries) {
    if (!list || SafeArrayGetDim(list) != 1) return E_INVALIDARG;
    VARTYPE vt = VT_EMPTY;
    if (FAILED(SafeArrayGetVartype(list, &vt)) || vt != VT_VARIANT) return E_INVALIDARG;
    LONG upper = 0;
    RETURN_IF_FAILED(SafeArrayGetLBound(list, 1, lower));
    RETURN_IF_FAILED(SafeArrayGetUBound(list, 1, &upper));
    *entries = static_cast<LONGLONG>(upper) - *lower + 1;
    if (*entries < 0) *entries = 0;
    return S_OK;
}

// Reads entry `position` of a list and converts it.
HRESULT ReadEntry(SAFEARRAY* list, LONG position, LONG* out) {
    VARIANT entry;
    VariantInit(&entry);
    HRESULT hr = SafeArrayGetElement(list, &position, &entry);
    if (SUCCEEDED(hr)) hr = WalkStore::IndexFromVariant(entry, out);
    VariantClear(&entry);
    return hr;
}

// Loads `index` from a list. *refused tells a list that was not read at all
// (index unchanged) from one that stopped at a bad entry.
HRESULT LoadIndexList(WalkStore& store, SAFEARRAY* list, bool* refused) {
    LONG first = 0;
    LONGLONG entries = 0;
    const HRESULT checked = CheckList(list, &first, &entries);
    *refused = FAILED(checked);
    if (*refused) return checked;
    for (LONG& entry : store.index) entry = 0;
    // Entries after the tenth name no dimension, like those beyond the
    // array's own count.
    const LONG used = static_cast<LONG>(entries < MaxDimensions ? entries : MaxDimensions);
    for (LONG k = 0; k < used; ++k) {
        LONG value = 0;
        RETURN_IF_FAILED(ReadEntry(list, first + k, &value));
        store.index[k] = value;
    }
    return S_OK;
}

// The store's one lock on its array, with the platform's answer.
HRESULT TakeLock(WalkStore& store) {
    if (store.locked) return S_OK;
    if (!store.array) return DISP_E_BADINDEX;
    const HRESULT hr = SafeArrayLock(store.array);
    if (hr == S_OK) store.locked = 1;
    return hr == S_OK ? S_OK : (FAILED(hr) ? hr : E_UNEXPECTED);
}

// Drops the lock and destroys the array; the store holds neither afterwards,
// even if the platform refused the unlock (the lock belonged to that array).
void ReleaseArray(WalkStore& store) {
    store.SetLock(false);
    SafeArrayDestroy(store.array);
    store.array = nullptr;
    store.locked = 0;
}

// In a re-dimension to fewer dimensions, old elements that differ only in
// the dropped dimensions meet on one new element, and the one whose dropped
// indices are all at their upper bounds is kept. Moving only that one gives
// the same result as moving each in turn over the one before, and keeps every
// move reversible.
bool Survives(const WalkStore& store, UINT oldDims, UINT newDims) {
    for (UINT d = newDims; d < oldDims; ++d) {
        if (store.srcIndex[d] != store.srcUpper[d]) return false;
    }
    return true;
}

// The new element that old element srcIndex moves to, or null when the
// position does not exist in the new array or the element does not survive.
VARIANT* Destination(WalkStore& store, SAFEARRAY* fresh, UINT oldDims, UINT newDims) {
    if (!Survives(store, oldDims, newDims)) return nullptr;
    void* address = nullptr;
    if (FAILED(SafeArrayPtrOfIndex(fresh, store.srcIndex, &address))) return nullptr;
    return static_cast<VARIANT*>(address);
}

}  // namespace

// --- lifetime ---------------------------------------------------------------

WalkStore::WalkStore(SAFEARRAY* boundPairs, HRESULT* result)
    : array(nullptr), locked(0), index{}, srcUpper{}, srcLower{}, dstUpper{}, dstLower{},
      srcIndex{}, dstIndex{}, autoReDim(1) {
    *result = BuildFromBoundPairs(boundPairs, &array);
    if (FAILED(*result)) array = nullptr;
}

WalkStore::~WalkStore() {
    if (array) ReleaseArray(*this);
}

HRESULT WalkStore::CreateStore(SAFEARRAY* boundPairs, WalkStore** owner) {
    if (!owner) return E_POINTER;
    IMalloc* malloc = nullptr;
    if (FAILED(CoGetMalloc(MEMCTX_TASK, &malloc)) || !malloc) return E_OUTOFMEMORY;
    void* memory = malloc->Alloc(sizeof(WalkStore));
    malloc->Release();
    if (!memory) return E_OUTOFMEMORY;

    HRESULT result = E_FAIL;
    WalkStore* store = new (memory) WalkStore(boundPairs, &result);
    if (SUCCEEDED(result) && store->array) {
        *owner = store;
        return S_OK;
    }
    DestroyStore(&store);
    return FAILED(result) ? result : E_FAIL;
}

HRESULT WalkStore::DestroyStore(WalkStore** owner) {
    if (!owner) return S_OK;
    if (WalkStore* store = *owner) {
        store->~WalkStore();
        IMalloc* malloc = nullptr;
        if (SUCCEEDED(CoGetMalloc(MEMCTX_TASK, &malloc)) && malloc) {
            // -1 means the allocator cannot tell; only a block it disowns is kept.
            if (malloc->DidAlloc(store) != 0) malloc->Free(store);
            malloc->Release();
        }
    }
    *owner = nullptr;
    return S_OK;
}

// --- shared machinery -------------------------------------------------------

namespace {

// Indices are nearly always integers, given directly or as a script variable
// (one reference to a variant). Those need no working copy and no
// conversion; the answer is the one the full path gives.
bool DirectIndex(const VARIANT& value, LONG* out) {
    const VARIANT* v = &value;
    if (V_VT(v) == (VT_BYREF | VT_VARIANT) && V_VARIANTREF(v)) v = V_VARIANTREF(v);
    switch (V_VT(v)) {
        case VT_I4: *out = V_I4(v); return true;
        case VT_I2: *out = V_I2(v); return true;
        case VT_UI1: *out = V_UI1(v); return true;
        default: return false;
    }
}

}  // namespace

HRESULT WalkStore::IndexFromVariant(const VARIANT& value, LONG* out) {
    if (V_VT(&value) == VT_ERROR && V_ERROR(&value) == DISP_E_PARAMNOTFOUND) {
        return DISP_E_PARAMNOTFOUND;
    }
    if (DirectIndex(value, out)) return S_OK;
    VARIANT work;
    VariantInit(&work);
    HRESULT hr = VariantCopy(&work, const_cast<VARIANT*>(&value));
    if (SUCCEEDED(hr) && V_VT(&work) == VT_ERROR && V_ERROR(&work) == DISP_E_PARAMNOTFOUND) {
        hr = DISP_E_PARAMNOTFOUND;
    }
    if (SUCCEEDED(hr)) hr = VariantCopyInd(&work, &work);
    if (SUCCEEDED(hr)) hr = VariantChangeType(&work, &work, 0, VT_I4);
    if (SUCCEEDED(hr)) *out = V_I4(&work);
    VariantClear(&work);
    return SUCCEEDED(hr) ? S_OK : hr;
}

HRESULT WalkStore::BuildFromBoundPairs(SAFEARRAY* boundPairs, SAFEARRAY** out) {
    LONG first = 0;
    LONGLONG entries = 0;
    RETURN_IF_FAILED(CheckList(boundPairs, &first, &entries));
    if (entries % 2 != 0) return E_INVALIDARG;
    const LONGLONG pairs = entries / 2;
    if (pairs > MaxDimensions) return DISP_E_BADINDEX;

    // Every bound is read before any pair is judged, so a bound that does not
    // convert is reported whatever the pairs before it describe.
    LONG bounds[2 * MaxDimensions];
    for (LONG k = 0; k < 2 * pairs; ++k) {
        bounds[k] = 1;  // an omitted bound counts as 1
        const HRESULT hr = ReadEntry(boundPairs, first + k, &bounds[k]);
        if (FAILED(hr) && hr != DISP_E_PARAMNOTFOUND) return hr;
    }
    if (pairs == 0) return E_FAIL;

    // Counted in 64 bits: a 32-bit count could wrap to a small or empty
    // dimension where the caller asked for one no array can hold. The shape
    // rules are those of every reshape.
    BoundsList list;
    for (LONG k = 0; k < pairs; ++k) {
        const LONGLONG count = static_cast<LONGLONG>(bounds[2 * k + 1]) - bounds[2 * k] + 1;
        if (!reshape::SetBound(&list.bound[k], bounds[2 * k], count)) return E_FAIL;
    }
    ULONG total = 0;
    if (!reshape::ElementTotal(list, static_cast<UINT>(pairs), &total)) return E_FAIL;

    SAFEARRAY* created = SafeArrayCreate(VT_VARIANT, static_cast<UINT>(pairs), list.bound);
    if (!created) return E_FAIL;
    *out = created;
    return S_OK;
}

void WalkStore::LoadIndexFromArgs(LONG index1, const VARIANT* const rest[9]) {
    for (LONG& entry : index) entry = 0;
    index[0] = index1;
    for (int k = 1; k < MaxDimensions; ++k) {
        LONG value = 0;
        // An omitted index, or one that does not convert, counts as 0.
        if (rest[k - 1] && SUCCEEDED(IndexFromVariant(*rest[k - 1], &value))) index[k] = value;
    }
}

HRESULT WalkStore::LoadIndexFromArray(SAFEARRAY* indexList) {
    bool refused = false;
    return LoadIndexList(*this, indexList, &refused);
}

bool WalkStore::IndexInRange() const {
    if (!array) return false;
    const UINT dims = DimensionCount();
    for (UINT d = 1; d <= dims; ++d) {
        const SHORT dim = static_cast<SHORT>(d);
        if (index[d - 1] < LowerBoundOf(dim) || index[d - 1] > UpperBoundOf(dim)) return false;
    }
    return true;
}

void WalkStore::SetLock(bool lock) {
    if (locked) {
        if (!lock && SafeArrayUnlock(array) == S_OK) locked = 0;
        return;
    }
    if (lock) TakeLock(*this);
}

VARIANT* WalkStore::ElementAt(LONG* vector) {
    HRESULT ignored = S_OK;
    return ElementAt(vector, &ignored);
}

VARIANT* WalkStore::ElementAt(LONG* vector, HRESULT* failure) {
    *failure = TakeLock(*this);
    if (FAILED(*failure)) return nullptr;
    void* address = nullptr;
    const HRESULT hr = SafeArrayPtrOfIndex(array, vector, &address);
    if (FAILED(hr) || !address) {
        *failure = DISP_E_BADINDEX;
        return nullptr;
    }
    *failure = S_OK;
    return static_cast<VARIANT*>(address);
}

void WalkStore::CollectBounds(BoundsList& list) const {
    const UINT dims = DimensionCount();
    for (UINT d = 1; d <= dims; ++d) {
        const SHORT dim = static_cast<SHORT>(d);
        const LONG lower = LowerBoundOf(dim);
        list.bound[d - 1].lLbound = lower;
        list.bound[d - 1].cElements =
            static_cast<ULONG>(static_cast<LONGLONG>(UpperBoundOf(dim)) - lower + 1);
    }
}

void WalkStore::CollectLowerBounds(LONG* vector) const {
    const UINT dims = DimensionCount();
    for (UINT d = 1; d <= dims; ++d) vector[d - 1] = LowerBoundOf(static_cast<SHORT>(d));
}

void WalkStore::AdvanceIndex(LONG* position, const LONG* lower, const LONG* upper, ULONG count,
                              LONG skipDimension, LONG skipIndex) {
    if (count > static_cast<ULONG>(MaxDimensions)) count = MaxDimensions;
    ULONG d = count;
    while (d != 0) {
        LONG& entry = position[d - 1];
        // Compared before adding, so an upper bound of 2^31 - 1 cannot overflow.
        if (entry >= upper[d - 1]) {
            entry = lower[d - 1];  // carry; a restored value is not checked for the skip
            --d;
            continue;
        }
        ++entry;
        if (skipDimension != 0 && static_cast<LONG>(d) == skipDimension && entry == skipIndex) {
            continue;
        }
        return;
    }
}

void WalkStore::MoveElement(VARIANT* destination, VARIANT* source) {
    if (destination == source) return;
    VariantClear(destination);
    std::memcpy(static_cast<void*>(destination), static_cast<const void*>(source), sizeof(VARIANT));
    V_VT(source) = VT_EMPTY;
}

// --- shape ------------------------------------------------------------------

UINT WalkStore::DimensionCount() const { return array ? SafeArrayGetDim(array) : 0; }

LONG WalkStore::LowerBoundOf(SHORT dimension) const {
    LONG bound = 0;
    if (!array || dimension < 1) return 0;
    return SafeArrayGetLBound(array, static_cast<UINT>(dimension), &bound) == S_OK ? bound : 0;
}

LONG WalkStore::UpperBoundOf(SHORT dimension) const {
    LONG bound = -1;
    if (!array || dimension < 1) return -1;
    return SafeArrayGetUBound(array, static_cast<UINT>(dimension), &bound) == S_OK ? bound : -1;
}

HRESULT WalkStore::ReDimPreserve(SAFEARRAY* boundPairs) {
    SAFEARRAY* fresh = nullptr;
    RETURN_IF_FAILED(BuildFromBoundPairs(boundPairs, &fresh));
    const HRESULT lockedFresh = SafeArrayLock(fresh);
    if (FAILED(lockedFresh)) {
        SafeArrayDestroy(fresh);
        return lockedFresh;
    }

    BoundsList list;
    CollectBounds(list);
    const UINT oldDims = DimensionCount();
    const UINT newDims = SafeArrayGetDim(fresh);

    ULONGLONG elements = oldDims ? 1 : 0;
    for (UINT d = 0; d < oldDims; ++d) {
        srcLower[d] = list.bound[d].lLbound;
        srcUpper[d] = static_cast<LONG>(static_cast<LONGLONG>(list.bound[d].lLbound) +
                                        list.bound[d].cElements - 1);
        elements *= list.bound[d].cElements;  // the old array's own size: no wrap
    }

    HRESULT failure = S_OK;
    if (elements != 0) {
        // Taken before anything moves, so that a refusal leaves the store as
        // it was instead of losing the elements it could not reach.
        failure = TakeLock(*this);
    }
    if (SUCCEEDED(failure) && elements != 0) {
        CollectLowerBounds(srcIndex);
        // Added dimensions receive the old elements at their lower bounds.
        for (UINT d = oldDims; d < newDims; ++d) {
            LONG lower = 0;
            SafeArrayGetLBound(fresh, d + 1, &lower);
            srcIndex[d] = lower;
        }
        ULONGLONG moved = 0;
        for (; moved < elements; ++moved) {
            if (VARIANT* target = Destination(*this, fresh, oldDims, newDims)) {
                VARIANT* element = ElementAt(srcIndex, &failure);
                if (!element) break;
                MoveElement(target, element);
            }
            AdvanceIndex(srcIndex, srcLower, srcUpper, oldDims, 0, 0);
        }
        if (moved != elements) {
            // Only a faulty platform refuses an address inside a locked
            // array; every move so far was one to one, so each is undone.
            CollectLowerBounds(srcIndex);
            for (ULONGLONG k = 0; k < moved; ++k) {
                VARIANT* target = Destination(*this, fresh, oldDims, newDims);
                HRESULT ignored = S_OK;
                VARIANT* element = target ? ElementAt(srcIndex, &ignored) : nullptr;
                if (element) MoveElement(element, target);
                AdvanceIndex(srcIndex, srcLower, srcUpper, oldDims, 0, 0);
            }
        }
    }
    SafeArrayUnlock(fresh);
    if (FAILED(failure)) {
        SafeArrayDestroy(fresh);
        return failure;
    }

    if (array) ReleaseArray(*this);
    array = fresh;
    return S_OK;
}



namespace reshape {

namespace {

// The largest element count whose storage size fits in 32 bits. The platform
// computes that size in 32 bits, so a larger count would wrap into a smaller
// allocation than the shape it describes.
constexpr ULONGLONG MaxElements = 0xFFFFFFFFull / sizeof(VARIANT);

// One step of a walk. A slice is passed over in its own dimension by
// AdvanceIndex itself; PassOver catches the positions that a carry lands on.
void Step(LONG* position, const LONG* lower, const LONG* upper, UINT dims, const Pass& pass) {
    if (pass.kind == Pass::Slice) {
        WalkStore::AdvanceIndex(position, lower, upper, dims, pass.dimension, pass.index);
    } else {
        WalkStore::AdvanceIndex(position, lower, upper, dims, 0, 0);
    }
}

// Advances past excluded positions. The plan guarantees that a position not
// excluded exists whenever a move is still due, so this ends.
void PassOver(LONG* position, const LONG* lower, const LONG* upper, UINT dims, const Pass& pass) {
    while (pass.Excludes(position)) Step(position, lower, upper, dims, pass);
}

// Makes `count` moves along the plan's walk, from the old array into the new
// one or, with `back`, the reverse. Answers how many moves were made; stops
// at the first address the platform refuses and reports why in *failure.
ULONG Walk(WalkStore& store, SAFEARRAY* fresh, const WalkPlan& plan, ULONG count, bool back,
           HRESULT* failure) {
    for (UINT d = 0; d < plan.oldDims; ++d) store.srcIndex[d] = store.srcLower[d];
    for (UINT d = 0; d < plan.newDims; ++d) store.dstIndex[d] = store.dstLower[d];

    for (ULONG moved = 0; moved < count; ++moved) {
        PassOver(store.srcIndex, store.srcLower, store.srcUpper, plan.oldDims, plan.oldPass);
        PassOver(store.dstIndex, store.dstLower, store.dstUpper, plan.newDims, plan.newPass);

        HRESULT oldFailure = S_OK;
        VARIANT* oldElement = store.ElementAt(store.srcIndex, &oldFailure);
        void* address = nullptr;
        const HRESULT hr = SafeArrayPtrOfIndex(fresh, store.dstIndex, &address);
        if (!oldElement || FAILED(hr) || !address) {
            *failure = FAILED(hr) ? hr : FAILED(oldFailure) ? oldFailure : E_UNEXPECTED;
            return moved;
        }
        VARIANT* newElement = static_cast<VARIANT*>(address);
        if (back) {
            WalkStore::MoveElement(oldElement, newElement);
        } else {
            WalkStore::MoveElement(newElement, oldElement);
        }

        Step(store.srcIndex, store.srcLower, store.srcUpper, plan.oldDims, plan.oldPass);
        Step(store.dstIndex, store.dstLower, store.dstUpper, plan.newDims, plan.newPass);
    }
    return count;
}

}  // namespace

bool SetBound(SAFEARRAYBOUND* bound, LONG lower, LONGLONG count) {
    if (count < 0 || count > INT32_MAX) return false;
    // The platform reports the upper bound as lower + count - 1 and checks an
    // index against lower + count, both in 32 bits: past the top of the index
    // range it would report a wrong bound and refuse every element.
    const LONGLONG end = static_cast<LONGLONG>(lower) + count;
    if (end - 1 < INT32_MIN || end > INT32_MAX) return false;
    bound->lLbound = lower;
    bound->cElements = static_cast<ULONG>(count);
    return true;
}

bool ElementTotal(const BoundsList& list, UINT dims, ULONG* total) {
    for (UINT d = 0; d < dims; ++d) {
        if (list.bound[d].cElements > INT32_MAX) return false;
    }
    // An empty dimension empties the whole array, however large the others.
    for (UINT d = 0; d < dims; ++d) {
        if (list.bound[d].cElements == 0) {
            *total = 0;
            return true;
        }
    }
    ULONGLONG product = 1;
    for (UINT d = 0; d < dims; ++d) {
        product *= list.bound[d].cElements;  // both factors below 2^32: no wrap
        if (product > MaxElements) return false;
    }
    *total = static_cast<ULONG>(product);
    return true;
}

void BoundsFromList(const BoundsList& list, UINT dims, LONG* lower, LONG* upper) {
    for (UINT d = 0; d < dims; ++d) {
        lower[d] = list.bound[d].lLbound;
        upper[d] = static_cast<LONG>(static_cast<LONGLONG>(list.bound[d].lLbound) +
                                     list.bound[d].cElements - 1);
    }
}

void RemoveEntry(BoundsList& list, UINT dims, UINT d) {
    for (UINT i = d; i + 1 < dims; ++i) list.bound[i] = list.bound[i + 1];
}

void OpenEntry(BoundsList& list, UINT dims, UINT d) {
    for (UINT i = dims; i > d; --i) list.bound[i] = list.bound[i - 1];
    list.bound[d].cElements = 0;
    list.bound[d].lLbound = 0;
}

bool Pass::Excludes(const LONG* position) const {
    switch (kind) {
        case Slice: return position[dimension - 1] == index;
        case AllButSlice: return position[dimension - 1] != index;
        case None: break;
    }
    return false;
}

NewArray::~NewArray() {
    if (array_) {
        SafeArrayUnlock(array_);
        SafeArrayDestroy(array_);
    }
}

HRESULT NewArray::Create(UINT dims, BoundsList& list) {
    // A safe array of no dimensions is never created.
    if (dims == 0 || dims > static_cast<UINT>(MaxDimensions)) return DISP_E_BADINDEX;
    SAFEARRAY* created = SafeArrayCreate(VT_VARIANT, dims, list.bound);
    if (!created) return DISP_E_BADINDEX;
    const HRESULT hr = SafeArrayLock(created);
    if (FAILED(hr)) {
        SafeArrayDestroy(created);
        return hr;
    }
    array_ = created;
    return S_OK;
}

void NewArray::InstallInto(WalkStore& store) {
    SafeArrayUnlock(array_);
    store.SetLock(false);
    SafeArrayDestroy(store.array);
    store.array = std::exchange(array_, nullptr);
    // The lock, if any was left, belonged to the old array.
    store.locked = 0;
}

HRESULT MoveSurvivors(WalkStore& store, SAFEARRAY* fresh, const WalkPlan& plan) {
    if (plan.moves == 0) return S_OK;
    if (!store.array) return DISP_E_BADINDEX;

    // The store's lock on the old array is taken before anything moves, by
    // asking for the first old element, so that a refusal changes nothing.
    const bool wasLocked = store.locked != 0;
    for (UINT d = 0; d < plan.oldDims; ++d) store.srcIndex[d] = store.srcLower[d];
    HRESULT refusal = S_OK;
    if (!store.ElementAt(store.srcIndex, &refusal)) {
        if (!wasLocked) store.SetLock(false);
        return FAILED(refusal) ? refusal : E_UNEXPECTED;
    }

    HRESULT failure = S_OK;
    const ULONG moved = Walk(store, fresh, plan, plan.moves, false, &failure);
    if (moved == plan.moves) return S_OK;

    // Only a faulty platform refuses an address inside a locked array; put
    // back what already moved so that no element is lost.
    HRESULT ignored = S_OK;
    Walk(store, fresh, plan, moved, true, &ignored);
    if (!wasLocked) store.SetLock(false);
    return failure;
}

}  // namespace reshape
// Insert and Delete of one index of one dimension, keeping the data.


namespace {

// Reads the old shape into the list and the walk's source bounds, and the
// dimension as a 0-based entry; false when it names none of the array's.
// The dimension is checked before anything narrows it to the 16 bits of a
// bound query.
bool ReadOldShape(WalkStore& store, LONG dimension, BoundsList& list, UINT* dims, UINT* entry) {
    *dims = store.DimensionCount();
    if (dimension < 1 || static_cast<ULONG>(dimension) > *dims) return false;
    *entry = static_cast<UINT>(dimension - 1);
    store.CollectBounds(list);
    reshape::BoundsFromList(list, *dims, store.srcLower, store.srcUpper);
    return true;
}

}  // namespace

HRESULT WalkStore::InsertIndex(LONG dimension, LONG index) {
    BoundsList list;
    UINT dims = 0;
    UINT d = 0;
    if (!ReadOldShape(*this, dimension, list, &dims, &d)) return DISP_E_BADINDEX;
    const LONG lower = srcLower[d];
    const LONG upper = srcUpper[d];
    // Below the lower bound there is no slice to open: the elements would be
    // shifted into positions that are not theirs.
    if (index < lower) return DISP_E_BADINDEX;

    reshape::WalkPlan plan;
    plan.oldDims = dims;
    plan.newDims = dims;
    if (!reshape::ElementTotal(list, dims, &plan.moves)) return DISP_E_BADINDEX;

    // An index beyond the end extends the dimension up to and including it;
    // the walk then treats the insertion as one at upper + 1.
    const LONGLONG oneAbove = static_cast<LONGLONG>(upper) + 1;
    const LONGLONG newUpper = std::max<LONGLONG>(oneAbove, index);
    ULONG newTotal = 0;
    if (!reshape::SetBound(&list.bound[d], lower, newUpper - lower + 1) ||
        !reshape::ElementTotal(list, dims, &newTotal)) {
        return DISP_E_BADINDEX;
    }

    reshape::NewArray fresh;
    RETURN_IF_FAILED(fresh.Create(dims, list));

    // The new walk covers the old indices and one more; slices above that
    // receive nothing.
    reshape::BoundsFromList(list, dims, dstLower, dstUpper);
    const LONG opened = static_cast<LONG>(std::min<LONGLONG>(index, oneAbove));
    dstUpper[d] = static_cast<LONG>(oneAbove);
    plan.newPass = {reshape::Pass::Slice, dimension, opened};

    RETURN_IF_FAILED(reshape::MoveSurvivors(*this, fresh.get(), plan));
    fresh.InstallInto(*this);
    return S_OK;
}

HRESULT WalkStore::DeleteIndex(LONG dimension, LONG index) {
    BoundsList list;
    UINT dims = 0;
    UINT d = 0;
    if (!ReadOldShape(*this, dimension, list, &dims, &d)) return DISP_E_BADINDEX;
    if (index < srcLower[d] || index > srcUpper[d]) return DISP_E_BADINDEX;

    reshape::WalkPlan plan;
    plan.oldDims = dims;
    plan.newDims = dims;
    plan.oldPass = {reshape::Pass::Slice, dimension, index};

    list.bound[d].cElements -= 1;
    if (list.bound[d].cElements == 0) {
        if (!autoReDim) {
            // The dimension lost its last index and the array goes with it.
            SetLock(false);
            SafeArrayDestroy(array);
            array = nullptr;
            locked = 0;
            return S_OK;
        }
        // The dimension goes; every element lay at the deleted index, so all
        // of them survive and none is passed over.
        reshape::RemoveEntry(list, dims, d);
        plan.newDims = dims - 1;
        plan.oldPass = {};
    }

    if (!reshape::ElementTotal(list, plan.newDims, &plan.moves)) return DISP_E_BADINDEX;

    reshape::NewArray fresh;
    RETURN_IF_FAILED(fresh.Create(plan.newDims, list));
    reshape::BoundsFromList(list, plan.newDims, dstLower, dstUpper);

    RETURN_IF_FAILED(reshape::MoveSurvivors(*this, fresh.get(), plan));
    fresh.InstallInto(*this);
    return S_OK;
}
// InsertDim and DeleteDim: adding or removing a whole dimension, keeping the
// data.

HRESULT WalkStore::InsertDimension(LONG position, LONG lowerBound, LONG upperBound) {
    const UINT oldDims = DimensionCount();
    if (oldDims >= static_cast<UINT>(MaxDimensions)) return DISP_E_BADINDEX;

    // Every position is accepted: 0 means the first, anything beyond the last
    // dimension (every negative number included) appends.
    ULONG p = position == 0 ? 1 : static_cast<ULONG>(position);
    if (!array) {
        p = 1;
    } else if (p > oldDims) {
        p = oldDims + 1;
    }
    const UINT entry = static_cast<UINT>(p - 1);

    BoundsList list;
    CollectBounds(list);
    reshape::BoundsFromList(list, oldDims, srcLower, srcUpper);

    reshape::WalkPlan plan;
    plan.oldDims = oldDims;
    plan.newDims = oldDims + 1;
    ULONG oldTotal = 0;
    if (array && !reshape::ElementTotal(list, oldDims, &oldTotal)) return DISP_E_BADINDEX;

    reshape::OpenEntry(list, oldDims, entry);
    const LONGLONG count = static_cast<LONGLONG>(upperBound) - lowerBound + 1;
    ULONG newTotal = 0;
    if (!reshape::SetBound(&list.bound[entry], lowerBound, count) ||
        !reshape::ElementTotal(list, plan.newDims, &newTotal)) {
        return DISP_E_BADINDEX;
    }
    // A new dimension without an index leaves no place for the old elements,
    // nor for the one position a store without array is given.
    if (count == 0 && (!array || oldTotal > 0)) return DISP_E_BADINDEX;

    reshape::NewArray fresh;
    RETURN_IF_FAILED(fresh.Create(plan.newDims, list));
    reshape::BoundsFromList(list, plan.newDims, dstLower, dstUpper);

    // The old elements all land at the new dimension's lower bound.
    plan.moves = oldTotal;
    plan.newPass = {reshape::Pass::AllButSlice, static_cast<LONG>(p), lowerBound};

    RETURN_IF_FAILED(reshape::MoveSurvivors(*this, fresh.get(), plan));
    fresh.InstallInto(*this);
    return S_OK;
}

HRESULT WalkStore::DeleteDimension(LONG dimension) {
    const UINT oldDims = DimensionCount();
    if (dimension < 1 || static_cast<ULONG>(dimension) > oldDims) return DISP_E_BADINDEX;
    const UINT entry = static_cast<UINT>(dimension - 1);

    BoundsList list;
    CollectBounds(list);
    reshape::BoundsFromList(list, oldDims, srcLower, srcUpper);
    // Only the elements at the deleted dimension's lower bound survive; when
    // that dimension has no index, there are none.
    const bool sliceExists = list.bound[entry].cElements > 0;

    reshape::WalkPlan plan;
    plan.oldDims = oldDims;
    plan.newDims = oldDims - 1;
    plan.oldPass = {reshape::Pass::AllButSlice, dimension, srcLower[entry]};

    reshape::RemoveEntry(list, oldDims, entry);
    ULONG newTotal = 0;
    if (!reshape::ElementTotal(list, plan.newDims, &newTotal)) return DISP_E_BADINDEX;

    reshape::NewArray fresh;
    RETURN_IF_FAILED(fresh.Create(plan.newDims, list));
    reshape::BoundsFromList(list, plan.newDims, dstLower, dstUpper);

    plan.moves = sliceExists ? newTotal : 0;
    RETURN_IF_FAILED(reshape::MoveSurvivors(*this, fresh.get(), plan));
    fresh.InstallInto(*this);
    return S_OK;
}

}  // namespace oracle
