#include "engine/element_storage.h"

#include <cstring>

namespace storage {

HRESULT Allocate(const shape::Extents& extents, size_t capacity, Storage* out) {
    if (extents.dims == 0 || extents.dims > static_cast<UINT>(MaxDimensions)) {
        return DISP_E_BADINDEX;
    }
    Storage made;
    // Counted wide: no shape or capacity may wrap into a smaller buffer.
    if (!shape::Fits(extents)) return E_OUTOFMEMORY;
    made.layout = shape::Layout::Of(extents, capacity);
    const ULONGLONG wide = static_cast<ULONGLONG>(made.layout.slab) * made.layout.capacity;
    if (wide > shape::MaxElements) return E_OUTOFMEMORY;
    const size_t elements = made.layout.Buffer();
    if (FAILED(SafeArrayAllocDescriptorEx(VT_VARIANT, extents.dims, &made.descriptor)) ||
        !made.descriptor) {
        return E_OUTOFMEMORY;
    }
    if (elements != 0) {
        made.elements = static_cast<VARIANT*>(CoTaskMemAlloc(elements * sizeof(VARIANT)));
        if (!made.elements) {
            SafeArrayDestroyDescriptor(made.descriptor);
            return E_OUTOFMEMORY;
        }
    }
    *out = made;
    return S_OK;
}

namespace {

void FreeParts(SAFEARRAY* descriptor, VARIANT* elements) {
    if (descriptor) {
        descriptor->pvData = nullptr;
        SafeArrayDestroyDescriptor(descriptor);
    }
    if (elements) CoTaskMemFree(elements);
}

}  // namespace

void Free(Storage& storage) {
    FreeParts(storage.descriptor, storage.elements);
    storage = Storage{};
}

void FreeUnshared(const Storage& old, const Storage& kept) {
    FreeParts(old.descriptor == kept.descriptor ? nullptr : old.descriptor,
              old.elements == kept.elements ? nullptr : old.elements);
}

void Describe(SAFEARRAY* descriptor, const shape::Extents& extents, VARIANT* elements) {
    // The descriptor keeps the last dimension first.
    for (UINT d = 0; d < extents.dims; ++d) {
        SAFEARRAYBOUND& bound = descriptor->rgsabound[extents.dims - 1 - d];
        bound.lLbound = extents.lower[d];
        bound.cElements = extents.count[d];
    }
    descriptor->pvData = elements;
}

void Discard(Storage& storage) {
    if (storage.elements) ReleaseRun(storage.elements, storage.layout.Elements());
    Free(storage);
}

void Empty(VARIANT& slot) {
    // A value that owns nothing has no release to run: no call for it.
    if (OwnsNothing(slot)) {
        V_VT(&slot) = VT_EMPTY;
        return;
    }
    VARIANT taken;
    std::memcpy(static_cast<void*>(&taken), &slot, sizeof(VARIANT));
    V_VT(&slot) = VT_EMPTY;
    VariantClear(&taken);
}

void ReleaseRun(VARIANT* at, size_t count) {
    for (size_t k = 0; k < count; ++k) Empty(at[k]);
}

void SwapIn(VARIANT& slot, VARIANT& value) {
    VARIANT old;
    std::memcpy(static_cast<void*>(&old), &slot, sizeof(VARIANT));
    std::memcpy(static_cast<void*>(&slot), &value, sizeof(VARIANT));
    VariantClear(&old);
}

bool OwnsNothing(const VARIANT& value) {
    switch (V_VT(&value)) {
        case VT_EMPTY: case VT_NULL: case VT_I2: case VT_I4: case VT_R4: case VT_R8: case VT_CY:
        case VT_DATE: case VT_ERROR: case VT_BOOL: case VT_DECIMAL: case VT_I1: case VT_UI1:
        case VT_UI2: case VT_UI4: case VT_I8: case VT_UI8: case VT_INT: case VT_UINT:
            return true;
        default:
            return false;
    }
}

size_t MaxCapacity(const shape::Layout& layout) {
    if (layout.slab == 0) return layout.capacity;
    return static_cast<size_t>(shape::MaxElements / layout.slab);
}

}  // namespace storage
