#include "engine/reshape_walk.h"

#include <cstdint>
#include <utility>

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
        ArrayStore::AdvanceIndex(position, lower, upper, dims, pass.dimension, pass.index);
    } else {
        ArrayStore::AdvanceIndex(position, lower, upper, dims, 0, 0);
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
ULONG Walk(ArrayStore& store, SAFEARRAY* fresh, const WalkPlan& plan, ULONG count, bool back,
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
            ArrayStore::MoveElement(oldElement, newElement);
        } else {
            ArrayStore::MoveElement(newElement, oldElement);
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

void NewArray::InstallInto(ArrayStore& store) {
    SafeArrayUnlock(array_);
    store.SetLock(false);
    SafeArrayDestroy(store.array);
    store.array = std::exchange(array_, nullptr);
    // The lock, if any was left, belonged to the old array.
    store.locked = 0;
}

HRESULT MoveSurvivors(ArrayStore& store, SAFEARRAY* fresh, const WalkPlan& plan) {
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
