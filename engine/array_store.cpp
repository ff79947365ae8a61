// The store's lifetime, its bounds and element access, and Clear.
#include "engine/array_store.h"

#include <cstring>
#include <new>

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

// The dimensions an access reads indices for. Read again after each
// conversion, which may run the caller's code (an object's default
// property) and reshape the store.
UINT DimsOf(const ArrayStore& store) {
    const UINT dims = store.DimensionCount();
    return dims < MaxDimensions ? dims : MaxDimensions;
}

// Converts one index that is not a plain integer into *at: an omitted one
// leaves it 0, one that does not convert answers the conversion's failure.
HRESULT ConvertIndex(const VARIANT& given, LONG* at) {
    const HRESULT hr = ArrayStore::IndexFromVariant(given, at);
    return hr == DISP_E_PARAMNOTFOUND ? S_OK : hr;
}

// The same for entry `position` of an index list.
HRESULT ReadIndexEntry(SAFEARRAY* list, LONG position, LONG* at) {
    VARIANT entry;
    VariantInit(&entry);
    HRESULT hr = SafeArrayGetElement(list, &position, &entry);
    if (SUCCEEDED(hr)) hr = ConvertIndex(entry, at);
    VariantClear(&entry);
    return hr;
}

// Value's indices, for the dimensions the array has. Integers, given
// directly, are the common case and are taken as they are.
HRESULT LoadArgs(const ArrayStore& store, const ValueIndices& given, ElementIndex* index) {
    index->at[0] = given.first;
    for (UINT k = 1; k < DimsOf(store); ++k) {
        const VARIANT& v = *given.rest[k - 1];
        if (V_VT(&v) == VT_I4) {
            index->at[k] = V_I4(&v);
            continue;
        }
        RETURN_IF_FAILED(ConvertIndex(v, &index->at[k]));
    }
    return S_OK;
}

// An index list, entry k for dimension k + 1, for the dimensions the array
// has; more than ten entries name dimensions no array has and are refused,
// not cut.
HRESULT LoadList(const ArrayStore& store, SAFEARRAY* list, ElementIndex* index) {
    // The common case, decided from the descriptor alone: a list of VARIANTs
    // as a late-bound call makes it, with an integer for each dimension.
    if (list && list->cDims == 1 && (list->fFeatures & FADF_VARIANT) &&
        list->cbElements == sizeof(VARIANT) && list->rgsabound[0].cElements <= MaxDimensions &&
        list->pvData) {
        const VARIANT* entry = static_cast<const VARIANT*>(list->pvData);
        const UINT given = list->rgsabound[0].cElements;
        const UINT used = given < DimsOf(store) ? given : DimsOf(store);
        UINT k = 0;
        for (; k < used && V_VT(&entry[k]) == VT_I4; ++k) index->at[k] = V_I4(&entry[k]);
        if (k == used) return S_OK;
    }
    LONG first = 0;
    LONGLONG entries = 0;
    RETURN_IF_FAILED(CheckList(list, &first, &entries));
    if (entries > MaxDimensions) return DISP_E_BADPARAMCOUNT;
    const LONG given = static_cast<LONG>(entries);
    // Integer entries are read straight from the list; any other goes
    // through the platform's copy and conversion, in order, after the
    // list's storage is let go (a conversion may run the caller's code).
    bool direct[MaxDimensions] = {};
    void* data = nullptr;
    if (given > 0 && SUCCEEDED(SafeArrayAccessData(list, &data)) && data) {
        const VARIANT* entry = static_cast<const VARIANT*>(data);
        for (LONG k = 0; k < given; ++k) {
            direct[k] = V_VT(&entry[k]) == VT_I4;
            if (direct[k]) index->at[k] = V_I4(&entry[k]);
        }
        SafeArrayUnaccessData(list);
    }
    for (LONG k = 0; k < given && static_cast<UINT>(k) < DimsOf(store); ++k) {
        if (direct[k]) continue;
        RETURN_IF_FAILED(ReadIndexEntry(list, first + k, &index->at[k]));
    }
    return S_OK;
}

// A by-reference value whose pointer is null names no variable; the
// platform's copies would read through it.
bool NullReference(const VARIANT& v) { return (V_VT(&v) & VT_BYREF) && !V_BYREF(&v); }

// The one copy of a value into a slot, for reads and writes alike: the copy
// is complete before it is swapped in, and the slot's old value is released
// only after. `slot()` answers the slot, or null outside the array; it is
// asked again after the copy, which may have run a caller's code (a
// record's copy, an object's AddRef) that reshaped the store. `from` is the
// store a read copies an element of (ArrayStore::CopyElement); a write, with
// none, follows a by-reference value: the store keeps values of its own,
// never pointers into the caller's variables.
template <class Slot>
HRESULT CopyInto(const VARIANT& source, const ArrayStore* from, Slot slot) {
    VARIANT* target = slot();
    if (!target) return DISP_E_BADINDEX;
    if (storage::OwnsNothing(source) && storage::OwnsNothing(*target)) {
        std::memcpy(static_cast<void*>(target), &source, sizeof(VARIANT));
        return S_OK;
    }
    VARIANT copy;
    VariantInit(&copy);
    RETURN_IF_FAILED(from ? from->CopyElement(source, &copy)
                          : VariantCopyInd(&copy, const_cast<VARIANT*>(&source)));
    target = slot();
    if (!target) {
        VariantClear(&copy);
        return DISP_E_BADINDEX;
    }
    storage::SwapIn(*target, copy);
    return S_OK;
}

// The element's value is copied out whole into the caller's variable.
HRESULT Read(const ArrayStore& store, const ElementIndex& index, VARIANT* destination) {
    const VARIANT* element = store.ElementAt(index.at);
    if (!element) return DISP_E_BADINDEX;
    return CopyInto(*element, &store, [&] { return destination; });
}

HRESULT Write(ArrayStore& store, const ElementIndex& index, VARIANT* source) {
    if (NullReference(*source)) return E_INVALIDARG;
    return CopyInto(*source, nullptr, [&] { return store.ElementAt(index.at); });
}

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

// The array a value holds by value, or null.
SAFEARRAY* ArrayOf(const VARIANT& v) {
    return (V_VT(&v) & VT_ARRAY) && !(V_VT(&v) & VT_BYREF) ? V_ARRAY(&v) : nullptr;
}

// Whether a visible element of the store holds `array`.
bool HoldsArray(const ArrayStore& store, const SAFEARRAY* array) {
    if (!store.array) return false;
    const size_t count = store.layout.Elements();
    for (size_t k = 0; k < count; ++k)
        if (ArrayOf(store.elements[k]) == array) return true;
    return false;
}

// A store's own memory comes from the task allocator, which DestroyStore
// gives it back to.
void* AllocateStoreMemory() {
    IMalloc* malloc = nullptr;
    if (FAILED(CoGetMalloc(MEMCTX_TASK, &malloc)) || !malloc) return nullptr;
    void* memory = malloc->Alloc(sizeof(ArrayStore));
    malloc->Release();
    return memory;
}

}  // namespace

// --- lifetime ---------------------------------------------------------------

ArrayStore::ArrayStore() : array(nullptr), elements(nullptr), layout(), version(0) {}

ArrayStore::ArrayStore(SAFEARRAY* boundPairs, HRESULT* result) : ArrayStore() {
    shape::Extents extents;
    *result = ExtentsFromBoundPairs(boundPairs, &extents);
    if (FAILED(*result)) return;
    storage::Storage made;
    // As when the platform could not create an array of that shape.
    if (FAILED(storage::Allocate(extents, 0, &made))) {
        *result = E_FAIL;
        return;
    }
    if (made.elements) std::memset(static_cast<void*>(made.elements), 0, made.layout.Buffer() * sizeof(VARIANT));
    Exchange(made);
}

ArrayStore::~ArrayStore() {
    storage::Storage old = Exchange(storage::Storage{});
    storage::Discard(old);
}

HRESULT ArrayStore::CreateStore(SAFEARRAY* boundPairs, ArrayStore** owner) {
    if (!owner) return E_POINTER;
    void* memory = AllocateStoreMemory();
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

HRESULT ArrayStore::AdoptStorage(const storage::Storage& made, ArrayStore** owner) {
    void* memory = AllocateStoreMemory();
    if (!memory) return E_OUTOFMEMORY;
    ArrayStore* store = new (memory) ArrayStore();
    store->Exchange(made);
    *owner = store;
    return S_OK;
}

HRESULT ArrayStore::DestroyStore(ArrayStore** owner) {
    if (!owner) return S_OK;
    ArrayStore* store = *owner;
    *owner = nullptr;
    if (!store) return S_OK;
    // The elements are released after the store is gone, so that code a
    // release runs finds no store rather than a half-destroyed one.
    storage::Storage old = store->Exchange(storage::Storage{});
    store->~ArrayStore();
    IMalloc* malloc = nullptr;
    if (SUCCEEDED(CoGetMalloc(MEMCTX_TASK, &malloc)) && malloc) {
        // -1 means the allocator cannot tell; only a block it disowns is kept.
        if (malloc->DidAlloc(store) != 0) malloc->Free(store);
        malloc->Release();
    }
    storage::Discard(old);
    return S_OK;
}

void ArrayStore::ReplaceStorage(const storage::Storage& made) {
    storage::Storage old = Exchange(made);
    storage::Discard(old);
}

storage::Storage ArrayStore::Exchange(const storage::Storage& next) {
    if (next.descriptor) storage::Describe(next.descriptor, next.layout.extents, next.elements);
    storage::Storage old{elements, array, layout};
    elements = next.elements;
    array = next.descriptor;
    layout = next.layout;
    ++version;
    return old;
}

// --- shared machinery -------------------------------------------------------

HRESULT ArrayStore::CopyElement(const VARIANT& element, VARIANT* copy) const {
    SAFEARRAY* pinned = ArrayOf(element);
    // The value as it is now: the element itself may change under the copy.
    VARIANT source;
    std::memcpy(static_cast<void*>(&source), &element, sizeof(VARIANT));
    if (!pinned || FAILED(SafeArrayLock(pinned))) return VariantCopy(copy, &source);
    const HRESULT hr = VariantCopy(copy, &source);
    SafeArrayUnlock(pinned);
    // Released while it was locked, the array is nobody's now. (A release
    // still inside an outer copy's lock meets the lock again, and leaves it
    // to that copy.)
    if (!HoldsArray(*this, pinned)) SafeArrayDestroy(pinned);
    return hr;
}

HRESULT ArrayStore::IndexFromVariant(const VARIANT& value, LONG* out) {
    // A caller forwarding its own omitted argument passes it as a variable.
    const VARIANT* v = &value;
    if (V_VT(v) == (VT_BYREF | VT_VARIANT) && V_VARIANTREF(v)) v = V_VARIANTREF(v);
    if (V_VT(v) == VT_ERROR && V_ERROR(v) == DISP_E_PARAMNOTFOUND) return DISP_E_PARAMNOTFOUND;
    if (DirectIndex(value, out)) return S_OK;
    if (NullReference(value)) return E_INVALIDARG;
    VARIANT work;
    VariantInit(&work);
    HRESULT hr = VariantCopyInd(&work, const_cast<VARIANT*>(&value));
    if (SUCCEEDED(hr)) hr = VariantChangeType(&work, &work, 0, VT_I4);
    if (SUCCEEDED(hr)) *out = V_I4(&work);
    VariantClear(&work);
    return SUCCEEDED(hr) ? S_OK : hr;
}

HRESULT ArrayStore::ExtentsFromBoundPairs(SAFEARRAY* boundPairs, shape::Extents* out) {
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
    shape::Extents extents;
    extents.dims = static_cast<UINT>(pairs);
    for (UINT k = 0; k < extents.dims; ++k) {
        const LONGLONG count = static_cast<LONGLONG>(bounds[2 * k + 1]) - bounds[2 * k] + 1;
        if (!shape::SetBound(extents, k, bounds[2 * k], count)) return E_FAIL;
    }
    if (!shape::Fits(extents)) return E_FAIL;
    *out = extents;
    return S_OK;
}

// --- elements ---------------------------------------------------------------

HRESULT ArrayStore::GetValue(const ValueIndices& indices, VARIANT* destination) {
    if (!destination) return E_POINTER;
    ElementIndex index{};
    RETURN_IF_FAILED(LoadArgs(*this, indices, &index));
    return Read(*this, index, destination);
}

HRESULT ArrayStore::PutValue(const ValueIndices& indices, VARIANT* source) {
    if (!source) return E_POINTER;
    ElementIndex index{};
    RETURN_IF_FAILED(LoadArgs(*this, indices, &index));
    return Write(*this, index, source);
}

HRESULT ArrayStore::GetValue(const ElementIndex& index, VARIANT* destination) {
    if (!destination) return E_POINTER;
    return Read(*this, index, destination);
}

HRESULT ArrayStore::PutValue(const ElementIndex& index, VARIANT* source) {
    if (!source) return E_POINTER;
    return Write(*this, index, source);
}

HRESULT ArrayStore::GetByIndexList(SAFEARRAY* indexList, VARIANT* destination) {
    if (!destination) return E_POINTER;
    ElementIndex index{};
    RETURN_IF_FAILED(LoadList(*this, indexList, &index));
    return Read(*this, index, destination);
}

HRESULT ArrayStore::SetByIndexList(SAFEARRAY* indexList, VARIANT* source) {
    if (!source) return E_POINTER;
    ElementIndex index{};
    RETURN_IF_FAILED(LoadList(*this, indexList, &index));
    return Write(*this, index, source);
}

// --- shape ------------------------------------------------------------------

LONG ArrayStore::LowerBoundOf(SHORT dimension) const {
    if (dimension < 1 || static_cast<UINT>(dimension) > layout.extents.dims) return 0;
    return layout.extents.lower[dimension - 1];
}

LONG ArrayStore::UpperBoundOf(SHORT dimension) const {
    if (dimension < 1 || static_cast<UINT>(dimension) > layout.extents.dims) return -1;
    return layout.extents.Upper(static_cast<UINT>(dimension - 1));
}

HRESULT ArrayStore::ClearElements() {
    if (!array) return E_FAIL;
    // Each element is taken out of its slot before it is released, in
    // storage order. A release may run code that reshapes the store; Clear
    // then starts again over the new shape (elements already empty cost a
    // test each), so it ends with every element empty except those that code
    // wrote behind it without reshaping.
    ULONG seen = version;
    size_t k = 0;
    while (array) {
        if (version != seen) {
            seen = version;
            k = 0;
        }
        if (k >= layout.Elements()) break;
        storage::Empty(elements[k++]);
    }
    return S_OK;
}
