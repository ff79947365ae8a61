/*
 * Allocates, describes, moves and frees the buffer behind a store's array, and takes single values
 * out of their slots. Storage::Allocate yields a buffer with nothing counted as held; the caller
 * fills the slots and then reports them through Holds, which decides what Reset later releases.
 * Each release of an element ends in Empty, which first offers an array to the Loans record, so an
 * array still being copied is left for its copy to destroy.
 */
#include "engine/element_storage.h"

#include <cstring>

namespace storage {

namespace {

// The array a value holds by value, or null.
SAFEARRAY* ArrayOf(const VARIANT& v) {
    return (V_VT(&v) & VT_ARRAY) && !(V_VT(&v) & VT_BYREF) ? V_ARRAY(&v) : nullptr;
}

void FreeDescriptor(SAFEARRAY* descriptor) {
    if (!descriptor) return;
    descriptor->pvData = nullptr;
    SafeArrayDestroyDescriptor(descriptor);
}

}  // namespace

// Matches by array pointer, from the innermost copy outwards. On a match the array itself is
// untouched: only the slot's type changes, and from then on the loan alone answers for the array.
bool Loans::Claim(VARIANT& slot) {
    SAFEARRAY* array = ArrayOf(slot);
    if (!array) return false;
    for (Loan* loan = last_; loan; loan = loan->outer) {
        if (loan->array != array) continue;
        V_VT(&slot) = VT_EMPTY;
        loan->dropped = true;
        return true;
    }
    return false;
}

// The bits move to a local first, so VariantClear works on the local while the slot already reads
// empty to code the release runs.
void Empty(VARIANT& slot, Loans* loans) {
    // A value that owns nothing has no release to run: no call for it.
    if (OwnsNothing(slot)) {
        V_VT(&slot) = VT_EMPTY;
        return;
    }
    if (loans && loans->Any() && loans->Claim(slot)) return;
    VARIANT taken;
    std::memcpy(static_cast<void*>(&taken), &slot, sizeof(VARIANT));
    V_VT(&slot) = VT_EMPTY;
    VariantClear(&taken);
}

void ReleaseRun(VARIANT* at, size_t count, Loans* loans) {
    for (size_t k = 0; k < count; ++k) Empty(at[k], loans);
}

// The bits of `value` now belong to the slot, so the caller must not clear `value` afterwards.
void SwapIn(VARIANT& slot, VARIANT& value, Loans* loans) {
    VARIANT old;
    std::memcpy(static_cast<void*>(&old), &slot, sizeof(VARIANT));
    std::memcpy(static_cast<void*>(&slot), &value, sizeof(VARIANT));
    Empty(old, loans);
}

void Describe(SAFEARRAY* descriptor, const shape::Extents& extents, VARIANT* elements) {
    // The descriptor keeps the last dimension first.
    for (UINT d = 0; d < extents.dims; ++d) {
        // With three dimensions, dimension 1 (d = 0) goes to rgsabound[2] and dimension 3 to
        // rgsabound[0].
        SAFEARRAYBOUND& bound = descriptor->rgsabound[extents.dims - 1 - d];
        bound.lLbound = extents.lower[d];
        bound.cElements = extents.count[d];
    }
    descriptor->pvData = elements;
}

HRESULT Storage::Allocate(const shape::Extents& extents, size_t capacity, Storage* out) {
    if (extents.dims == 0 || extents.dims > static_cast<UINT>(MaxDimensions)) {
        return DISP_E_BADINDEX;
    }
    // Counted wide: no shape or capacity may wrap into a smaller buffer.
    if (!shape::Fits(extents)) return E_OUTOFMEMORY;
    const shape::Layout layout = shape::Layout::Of(extents, capacity);
    const ULONGLONG wide = static_cast<ULONGLONG>(layout.slab) * layout.capacity;
    if (wide > shape::MaxElements) return E_OUTOFMEMORY;
    SAFEARRAY* descriptor = nullptr;
    if (FAILED(SafeArrayAllocDescriptorEx(VT_VARIANT, extents.dims, &descriptor)) || !descriptor) {
        return E_OUTOFMEMORY;
    }
    VARIANT* elements = nullptr;
    // An empty shape without spare slabs gets a descriptor but no buffer.
    if (layout.Buffer() != 0) {
        elements = static_cast<VARIANT*>(CoTaskMemAlloc(layout.Buffer() * sizeof(VARIANT)));
        if (!elements) {
            SafeArrayDestroyDescriptor(descriptor);
            return E_OUTOFMEMORY;
        }
    }
    Describe(descriptor, extents, elements);
    // Only reached once both allocations have succeeded, so a failure leaves *out whole. This also
    // clears the loans pointer, so LendThrough has to follow.
    out->Reset();
    out->elements_ = elements;
    out->descriptor_ = descriptor;
    out->layout_ = layout;
    return S_OK;
}

Storage& Storage::operator=(Storage&& other) noexcept {
    if (this == &other) return *this;
    Reset();
    elements_ = other.elements_;
    descriptor_ = other.descriptor_;
    layout_ = other.layout_;
    held_ = other.held_;
    owners_ = other.owners_;
    loans_ = other.loans_;
    other.elements_ = nullptr;
    other.descriptor_ = nullptr;
    other.layout_ = shape::Layout();
    other.held_ = 0;
    other.owners_ = 0;
    other.loans_ = nullptr;
    return *this;
}

void Storage::Reset() {
    // Taken apart first: code a release runs finds this storage empty.
    VARIANT* elements = elements_;
    SAFEARRAY* descriptor = descriptor_;
    // With no owners the run counts as zero and no slot is read.
    const size_t held = owners_ ? held_ : 0;
    Loans* loans = loans_;
    elements_ = nullptr;
    descriptor_ = nullptr;
    layout_ = shape::Layout();
    held_ = 0;
    owners_ = 0;
    loans_ = nullptr;
    if (elements && held) ReleaseRun(elements, held, loans);
    FreeDescriptor(descriptor);
    if (elements) CoTaskMemFree(elements);
}

// `descriptor` must have as many dimensions as `to`, since Describe writes that many bounds into
// it.
void Storage::Relayout(const shape::Layout& to, SAFEARRAY* descriptor) {
    if (descriptor && descriptor != descriptor_) {
        FreeDescriptor(descriptor_);
        descriptor_ = descriptor;
    }
    layout_ = to;
    held_ = to.Elements();
    Describe(descriptor_, to.extents, elements_);
}

// A new descriptor belongs to the caller until Relayout takes it over.
SAFEARRAY* Storage::DescriptorFor(UINT dims) const {
    if (descriptor_ && SafeArrayGetDim(descriptor_) == dims) return descriptor_;
    SAFEARRAY* made = nullptr;
    if (FAILED(SafeArrayAllocDescriptorEx(VT_VARIANT, dims, &made))) return nullptr;
    return made;
}

size_t MaxCapacity(const shape::Layout& layout) {
    // An empty slab would divide by zero; the capacity stays as it is.
    if (layout.slab == 0) return layout.capacity;
    return static_cast<size_t>(shape::MaxElements / layout.slab);
}

}  // namespace storage
