// The store's lifetime, its bounds and element access, and Clear.
#include "engine/array_store.h"

#include <cstring>
#include <new>

#include "platform/result.h"

namespace {

// A by-reference value whose pointer is null names no variable; the
// platform's copies would read through it.
bool NullReference(const VARIANT& v) { return (V_VT(&v) & VT_BYREF) && !V_BYREF(&v); }

// The array a value holds by value, or null.
SAFEARRAY* ArrayOf(const VARIANT& v) {
    return (V_VT(&v) & VT_ARRAY) && !(V_VT(&v) & VT_BYREF) ? V_ARRAY(&v) : nullptr;
}

// A store's own memory comes from the task allocator, which Destroy gives
// it back to.
void* AllocateStoreMemory() {
    IMalloc* malloc = nullptr;
    if (FAILED(CoGetMalloc(MEMCTX_TASK, &malloc)) || !malloc) return nullptr;
    void* memory = malloc->Alloc(sizeof(ArrayStore));
    malloc->Release();
    return memory;
}

void FreeStoreMemory(void* memory) {
    IMalloc* malloc = nullptr;
    if (SUCCEEDED(CoGetMalloc(MEMCTX_TASK, &malloc)) && malloc) {
        // -1 means the allocator cannot tell; only a block it disowns is kept.
        if (malloc->DidAlloc(memory) != 0) malloc->Free(memory);
        malloc->Release();
    }
}

}  // namespace

// --- lifetime ---------------------------------------------------------------

ArrayStore::ArrayStore() = default;

HRESULT ArrayStore::Create(const shape::Extents& extents, ArrayStore** owner) {
    if (!owner) return E_POINTER;
    storage::Storage made;
    // As when the platform could not create an array of that shape.
    if (FAILED(storage::Storage::Allocate(extents, 0, &made))) return E_FAIL;
    if (made.Elements())
        std::memset(static_cast<void*>(made.Elements()), 0, made.Layout().Buffer() * sizeof(VARIANT));
    made.Holds(made.Layout().Elements(), 0);
    return Adopt(made, owner);
}

HRESULT ArrayStore::Adopt(storage::Storage& made, ArrayStore** owner) {
    if (!owner) return E_POINTER;
    void* memory = AllocateStoreMemory();
    if (!memory) return E_OUTOFMEMORY;
    ArrayStore* store = new (memory) ArrayStore();
    store->Exchange(made);
    *owner = store;
    return S_OK;
}

void ArrayStore::Destroy(ArrayStore** owner) {
    if (!owner || !*owner) return;
    ArrayStore* store = *owner;
    *owner = nullptr;
    // The elements are released after the store is gone, so that code a
    // release runs finds no store rather than a half-destroyed one. No copy
    // runs: nothing is on loan.
    storage::Storage old = static_cast<storage::Storage&&>(store->storage_);
    old.LendThrough(nullptr);
    store->~ArrayStore();
    FreeStoreMemory(store);
}

void ArrayStore::Replace(storage::Storage& made) {
    storage::Storage old = Exchange(made);
}

storage::Storage ArrayStore::Exchange(storage::Storage& next) {
    storage::Storage old = static_cast<storage::Storage&&>(storage_);
    storage_ = static_cast<storage::Storage&&>(next);
    storage_.LendThrough(&loans_);
    ++version_;
    return old;
}

// --- elements ---------------------------------------------------------------

HRESULT ArrayStore::CopyElement(const VARIANT& element, VARIANT* copy) {
    // The value as it is now: the element itself may change under the copy.
    VARIANT source;
    std::memcpy(static_cast<void*>(&source), &element, sizeof(VARIANT));
    storage::Loans::Loan loan;
    loan.array = ArrayOf(source);
    if (!loan.array || FAILED(SafeArrayLock(loan.array))) return VariantCopy(copy, &source);
    loans_.Lend(loan);
    const HRESULT hr = VariantCopy(copy, &source);
    loans_.Return(loan);
    SafeArrayUnlock(loan.array);
    // Released while it was on loan, the array is nobody's now. (A nested
    // copy of the same element lends it again and leaves it to the outer.)
    if (loan.dropped) {
        VARIANT dropped;
        VariantInit(&dropped);
        V_VT(&dropped) = V_VT(&source);
        V_ARRAY(&dropped) = loan.array;
        storage::Empty(dropped, &loans_);
    }
    return hr;
}

namespace {

// The one copy of a value into a slot, for reads and writes alike: the copy
// is complete before it is swapped in, and the slot's old value is released
// only after. `slot()` answers the slot, or null outside the array; it is
// asked again after the copy, which may have run a caller's code (a
// record's copy, an object's AddRef) that reshaped the store. A slot of the
// store's (`storage` given) has its owners counted as the value goes in.
template <class Copy, class Slot>
HRESULT CopyInto(const VARIANT& source, Copy copyOf, Slot slot, storage::Storage* storage,
                 storage::Loans* loans) {
    VARIANT* target = slot();
    if (!target) return DISP_E_BADINDEX;
    if (storage::OwnsNothing(source) && storage::OwnsNothing(*target)) {
        std::memcpy(static_cast<void*>(target), &source, sizeof(VARIANT));
        return S_OK;
    }
    VARIANT copy;
    VariantInit(&copy);
    RETURN_IF_FAILED(copyOf(&copy));
    target = slot();
    if (!target) {
        VariantClear(&copy);
        return DISP_E_BADINDEX;
    }
    if (storage) storage->Replaces(*target, copy);
    storage::SwapIn(*target, copy, loans);
    return S_OK;
}

}  // namespace

// The element's value is copied out whole into the caller's variable.
HRESULT ArrayStore::Get(const ElementIndex& index, VARIANT* destination) {
    if (!destination) return E_POINTER;
    const VARIANT* element = ElementAt(index.at);
    if (!element) return DISP_E_BADINDEX;
    return CopyInto(
        *element, [&](VARIANT* copy) { return CopyElement(*element, copy); },
        [&] { return destination; }, nullptr, nullptr);
}

// A write follows a by-reference value: the store keeps values of its own,
// never pointers into the caller's variables.
HRESULT ArrayStore::Put(const ElementIndex& index, VARIANT* source) {
    if (!source) return E_POINTER;
    if (NullReference(*source)) return E_INVALIDARG;
    return CopyInto(
        *source, [&](VARIANT* copy) { return VariantCopyInd(copy, source); },
        [&] { return ElementAt(index.at); }, &storage_, &loans_);
}

HRESULT ArrayStore::CopyOwning(const VARIANT& element, VARIANT* copy) {
    // Made aside: a failed copy leaves the caller's variable as it was.
    VARIANT made;
    VariantInit(&made);
    RETURN_IF_FAILED(CopyElement(element, &made));
    std::memcpy(static_cast<void*>(copy), &made, sizeof(VARIANT));
    return S_OK;
}

// --- shape ------------------------------------------------------------------

LONG ArrayStore::LowerBoundOf(SHORT dimension) const {
    if (dimension < 1 || static_cast<UINT>(dimension) > Extents().dims) return 0;
    return Extents().lower[dimension - 1];
}

LONG ArrayStore::UpperBoundOf(SHORT dimension) const {
    if (dimension < 1 || static_cast<UINT>(dimension) > Extents().dims) return -1;
    return Extents().Upper(static_cast<UINT>(dimension - 1));
}

HRESULT ArrayStore::Clear() {
    if (!HasArray()) return E_FAIL;
    // Each element is taken out of its slot before it is released, in
    // storage order. A release may run code that reshapes the store; Clear
    // then starts again over the new shape (elements already empty cost a
    // test each), so it ends with every element empty except those that code
    // wrote behind it without reshaping.
    ULONG seen = version_;
    size_t k = 0;
    while (HasArray()) {
        if (version_ != seen) {
            seen = version_;
            k = 0;
        }
        if (k >= Elements()) break;
        VARIANT& slot = storage_.Elements()[k++];
        if (!storage::OwnsNothing(slot)) storage_.Lost(1);
        storage::Empty(slot, &loans_);
    }
    return S_OK;
}
