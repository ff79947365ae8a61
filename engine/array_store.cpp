// The store's lifetime, element access, bounds, re-dimension and the walking
// and moving machinery that every reshape shares.
#include "engine/array_store.h"

#include <cstring>
#include <new>

#include "engine/reshape_walk.h"
#include "platform/result.h"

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
    if (SUCCEEDED(hr)) hr = ArrayStore::IndexFromVariant(entry, out);
    VariantClear(&entry);
    return hr;
}

// Loads `index` from a list. *refused tells a list that was not read at all
// (index unchanged) from one that stopped at a bad entry.
HRESULT LoadIndexList(ArrayStore& store, SAFEARRAY* list, bool* refused) {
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
HRESULT TakeLock(ArrayStore& store) {
    if (store.locked) return S_OK;
    if (!store.array) return DISP_E_BADINDEX;
    const HRESULT hr = SafeArrayLock(store.array);
    if (hr == S_OK) store.locked = 1;
    return hr == S_OK ? S_OK : (FAILED(hr) ? hr : E_UNEXPECTED);
}

// Drops the lock and destroys the array; the store holds neither afterwards,
// even if the platform refused the unlock (the lock belonged to that array).
void ReleaseArray(ArrayStore& store) {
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
bool Survives(const ArrayStore& store, UINT oldDims, UINT newDims) {
    for (UINT d = newDims; d < oldDims; ++d) {
        if (store.srcIndex[d] != store.srcUpper[d]) return false;
    }
    return true;
}

// The new element that old element srcIndex moves to, or null when the
// position does not exist in the new array or the element does not survive.
VARIANT* Destination(ArrayStore& store, SAFEARRAY* fresh, UINT oldDims, UINT newDims) {
    if (!Survives(store, oldDims, newDims)) return nullptr;
    void* address = nullptr;
    if (FAILED(SafeArrayPtrOfIndex(fresh, store.srcIndex, &address))) return nullptr;
    return static_cast<VARIANT*>(address);
}

}  // namespace

// --- lifetime ---------------------------------------------------------------

ArrayStore::ArrayStore(SAFEARRAY* boundPairs, HRESULT* result)
    : array(nullptr), locked(0), index{}, srcUpper{}, srcLower{}, dstUpper{}, dstLower{},
      srcIndex{}, dstIndex{}, autoReDim(1) {
    *result = BuildFromBoundPairs(boundPairs, &array);
    if (FAILED(*result)) array = nullptr;
}

ArrayStore::~ArrayStore() {
    if (array) ReleaseArray(*this);
}

HRESULT ArrayStore::CreateStore(SAFEARRAY* boundPairs, ArrayStore** owner) {
    if (!owner) return E_POINTER;
    IMalloc* malloc = nullptr;
    if (FAILED(CoGetMalloc(MEMCTX_TASK, &malloc)) || !malloc) return E_OUTOFMEMORY;
    void* memory = malloc->Alloc(sizeof(ArrayStore));
    malloc->Release();
    if (!memory) return E_OUTOFMEMORY;

    HRESULT result = E_FAIL;
    ArrayStore* store = new (memory) ArrayStore(boundPairs, &result);
    if (SUCCEEDED(result) && store->array) {
        *owner = store;
        return S_OK;
    }
    DestroyStore(&store);
    return FAILED(result) ? result : E_FAIL;
}

HRESULT ArrayStore::DestroyStore(ArrayStore** owner) {
    if (!owner) return S_OK;
    if (ArrayStore* store = *owner) {
        store->~ArrayStore();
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

HRESULT ArrayStore::IndexFromVariant(const VARIANT& value, LONG* out) {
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

HRESULT ArrayStore::BuildFromBoundPairs(SAFEARRAY* boundPairs, SAFEARRAY** out) {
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

void ArrayStore::LoadIndexFromArgs(LONG index1, const VARIANT* const rest[9]) {
    for (LONG& entry : index) entry = 0;
    index[0] = index1;
    for (int k = 1; k < MaxDimensions; ++k) {
        LONG value = 0;
        // An omitted index, or one that does not convert, counts as 0.
        if (rest[k - 1] && SUCCEEDED(IndexFromVariant(*rest[k - 1], &value))) index[k] = value;
    }
}

HRESULT ArrayStore::LoadIndexFromArray(SAFEARRAY* indexList) {
    bool refused = false;
    return LoadIndexList(*this, indexList, &refused);
}

bool ArrayStore::IndexInRange() const {
    if (!array) return false;
    const UINT dims = DimensionCount();
    for (UINT d = 1; d <= dims; ++d) {
        const SHORT dim = static_cast<SHORT>(d);
        if (index[d - 1] < LowerBoundOf(dim) || index[d - 1] > UpperBoundOf(dim)) return false;
    }
    return true;
}

void ArrayStore::SetLock(bool lock) {
    if (locked) {
        if (!lock && SafeArrayUnlock(array) == S_OK) locked = 0;
        return;
    }
    if (lock) TakeLock(*this);
}

VARIANT* ArrayStore::ElementAt(LONG* vector) {
    HRESULT ignored = S_OK;
    return ElementAt(vector, &ignored);
}

VARIANT* ArrayStore::ElementAt(LONG* vector, HRESULT* failure) {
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

void ArrayStore::CollectBounds(BoundsList& list) const {
    const UINT dims = DimensionCount();
    for (UINT d = 1; d <= dims; ++d) {
        const SHORT dim = static_cast<SHORT>(d);
        const LONG lower = LowerBoundOf(dim);
        list.bound[d - 1].lLbound = lower;
        list.bound[d - 1].cElements =
            static_cast<ULONG>(static_cast<LONGLONG>(UpperBoundOf(dim)) - lower + 1);
    }
}

void ArrayStore::CollectLowerBounds(LONG* vector) const {
    const UINT dims = DimensionCount();
    for (UINT d = 1; d <= dims; ++d) vector[d - 1] = LowerBoundOf(static_cast<SHORT>(d));
}

void ArrayStore::AdvanceIndex(LONG* position, const LONG* lower, const LONG* upper, ULONG count,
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

void ArrayStore::MoveElement(VARIANT* destination, VARIANT* source) {
    if (destination == source) return;
    VariantClear(destination);
    std::memcpy(static_cast<void*>(destination), static_cast<const void*>(source), sizeof(VARIANT));
    V_VT(source) = VT_EMPTY;
}

// --- elements ---------------------------------------------------------------

namespace {

// The element that `index` names, after the range check; the failure says
// why there is none.
VARIANT* CurrentElement(ArrayStore& store, HRESULT* failure) {
    if (!store.IndexInRange()) {
        *failure = DISP_E_BADINDEX;
        return nullptr;
    }
    return store.ElementAt(store.index, failure);
}

// A copy leaves the store or enters it only once it is complete, so a failed
// copy changes neither the element nor the caller's variant.
HRESULT ReadCurrent(ArrayStore& store, VARIANT* destination) {
    HRESULT hr = S_OK;
    VARIANT* element = CurrentElement(store, &hr);
    if (!element) return hr;
    VARIANT copy;
    VariantInit(&copy);
    RETURN_IF_FAILED(VariantCopy(&copy, element));
    ArrayStore::MoveElement(destination, &copy);
    return S_OK;
}

// A by-reference value is followed: the store keeps values of its own, never
// pointers into the caller's variables.
HRESULT WriteCurrent(ArrayStore& store, VARIANT* source) {
    HRESULT hr = S_OK;
    VARIANT* element = CurrentElement(store, &hr);
    if (!element) return hr;
    VARIANT copy;
    VariantInit(&copy);
    RETURN_IF_FAILED(VariantCopyInd(&copy, source));
    ArrayStore::MoveElement(element, &copy);
    return S_OK;
}

}  // namespace

HRESULT ArrayStore::GetValue(LONG index1, VARIANT index2, VARIANT index3, VARIANT index4,
                             VARIANT index5, VARIANT index6, VARIANT index7, VARIANT index8,
                             VARIANT index9, VARIANT index10, VARIANT* destination) {
    if (!destination) return E_POINTER;
    const VARIANT* const rest[9] = {&index2, &index3, &index4, &index5, &index6,
                                    &index7, &index8, &index9, &index10};
    LoadIndexFromArgs(index1, rest);
    return ReadCurrent(*this, destination);
}

HRESULT ArrayStore::PutValue(LONG index1, VARIANT index2, VARIANT index3, VARIANT index4,
                             VARIANT index5, VARIANT index6, VARIANT index7, VARIANT index8,
                             VARIANT index9, VARIANT index10, VARIANT* source) {
    if (!source) return E_POINTER;
    const VARIANT* const rest[9] = {&index2, &index3, &index4, &index5, &index6,
                                    &index7, &index8, &index9, &index10};
    LoadIndexFromArgs(index1, rest);
    return WriteCurrent(*this, source);
}

HRESULT ArrayStore::GetByIndexList(SAFEARRAY* indexList, VARIANT* destination) {
    if (!destination) return E_POINTER;
    bool refused = false;
    const HRESULT loaded = LoadIndexList(*this, indexList, &refused);
    if (refused) return loaded;  // a bad entry only ends the loading
    return ReadCurrent(*this, destination);
}

HRESULT ArrayStore::SetByIndexList(SAFEARRAY* indexList, VARIANT* source) {
    if (!source) return E_POINTER;
    bool refused = false;
    const HRESULT loaded = LoadIndexList(*this, indexList, &refused);
    if (refused) return loaded;
    return WriteCurrent(*this, source);
}

// --- shape ------------------------------------------------------------------

UINT ArrayStore::DimensionCount() const { return array ? SafeArrayGetDim(array) : 0; }

LONG ArrayStore::LowerBoundOf(SHORT dimension) const {
    LONG bound = 0;
    if (!array || dimension < 1) return 0;
    return SafeArrayGetLBound(array, static_cast<UINT>(dimension), &bound) == S_OK ? bound : 0;
}

LONG ArrayStore::UpperBoundOf(SHORT dimension) const {
    LONG bound = -1;
    if (!array || dimension < 1) return -1;
    return SafeArrayGetUBound(array, static_cast<UINT>(dimension), &bound) == S_OK ? bound : -1;
}

HRESULT ArrayStore::ReDimPreserve(SAFEARRAY* boundPairs) {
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

HRESULT ArrayStore::ClearElements() {
    if (!array) return E_FAIL;
    BoundsList list;
    CollectBounds(list);
    // The empty array is made first, so a store that cannot get one keeps
    // its shape and its elements.
    SAFEARRAY* fresh = SafeArrayCreate(VT_VARIANT, DimensionCount(), list.bound);
    if (!fresh) return E_FAIL;
    ReleaseArray(*this);
    array = fresh;
    return S_OK;
}
