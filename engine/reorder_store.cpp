// The store's reordering members: each checks the store and its arguments,
// then hands a view of the elements to one function of reorder.h.
#include "engine/array_store.h"
#include "platform/result.h"

namespace {

// Entry of dimension `dimension` (from 1), or false.
bool EntryOf(const shape::Extents& extents, LONG dimension, UINT* entry) {
    if (dimension < 1 || static_cast<ULONG>(dimension) > extents.dims) return false;
    *entry = static_cast<UINT>(dimension - 1);
    return true;
}

// Slice copies as every read of the store does; a copy that runs code which
// changes the store ends the slice, whose copy then describes no array.
struct SliceCopy {
    const ArrayStore* store;
    ULONG seen;
    static HRESULT Copy(void* context, const VARIANT& element, VARIANT* into) {
        auto* self = static_cast<SliceCopy*>(context);
        if (storage::OwnsNothing(element)) {
            *into = element;
            return S_OK;
        }
        RETURN_IF_FAILED(self->store->CopyElement(element, into));
        return self->store->version == self->seen ? S_OK : E_FAIL;
    }
};

}  // namespace

reorder::View ArrayStore::ViewOf() const {
    reorder::View view;
    view.layout = layout;
    view.elements = elements;
    return view;
}

HRESULT ArrayStore::SortIndices(const reorder::SortSpec& spec) {
    if (!array || spec.d >= layout.extents.dims) return DISP_E_BADINDEX;
    RETURN_IF_FAILED(reorder::Sort(ViewOf(), spec));
    ++version;
    return S_OK;
}

HRESULT ArrayStore::FindAlong(LONG dimension, LONG other, const VARIANT& value,
                              order::Comparison comparison, bool* found, LONG* index) const {
    UINT d = 0;
    if (!array || !EntryOf(layout.extents, dimension, &d) || layout.extents.dims > 2) return DISP_E_BADINDEX;
    reorder::Line line;
    if (!reorder::LineOf(ViewOf(), d, other, &line)) return DISP_E_BADINDEX;
    return reorder::Find(line, value, comparison, found, index);
}

HRESULT ArrayStore::SearchAlong(LONG dimension, LONG other, const VARIANT& value,
                                order::Comparison comparison, LONG* index) const {
    UINT d = 0;
    if (!array || !EntryOf(layout.extents, dimension, &d) || layout.extents.dims > 2) return DISP_E_BADINDEX;
    reorder::Line line;
    if (!reorder::LineOf(ViewOf(), d, other, &line)) return DISP_E_BADINDEX;
    return reorder::Search(line, value, comparison, index);
}

HRESULT ArrayStore::ReverseIndices(LONG dimension) {
    UINT d = 0;
    if (!array || !EntryOf(layout.extents, dimension, &d)) return DISP_E_BADINDEX;
    reorder::Reverse(ViewOf(), d);
    ++version;
    return S_OK;
}

HRESULT ArrayStore::TransposeDimensions(LONG first, LONG second) {
    UINT d1 = 0;
    UINT d2 = 0;
    if (!array || !EntryOf(layout.extents, first, &d1) || !EntryOf(layout.extents, second, &d2)) {
        return DISP_E_BADINDEX;
    }
    if (d1 == d2) return S_OK;
    shape::Extents to;
    RETURN_IF_FAILED(reorder::Transpose(ViewOf(), d1, d2, &to));
    // Same elements, same buffer: the spare room is counted in the new
    // last dimension's slabs.
    const size_t buffer = layout.Buffer();
    layout = shape::Layout::Of(to);
    if (layout.slab) layout.capacity = buffer / layout.slab;
    if (layout.capacity < layout.extents.count[layout.extents.dims - 1]) {
        layout.capacity = layout.extents.count[layout.extents.dims - 1];
    }
    storage::Describe(array, layout.extents, elements);
    ++version;
    return S_OK;
}

HRESULT ArrayStore::SliceOut(LONG dimension, LONG first, LONG last, SAFEARRAY** out) const {
    UINT d = 0;
    if (!out) return E_POINTER;
    if (!array || !EntryOf(layout.extents, dimension, &d)) return DISP_E_BADINDEX;
    SliceCopy copy{this, version};
    return reorder::Slice(ViewOf(), d, first, last, {&SliceCopy::Copy, &copy}, out);
}

HRESULT ArrayStore::InsertIndices(LONG dimension, LONG index, LONG count) {
    if (!array) return DISP_E_BADINDEX;
    reshape::Plan plan;
    RETURN_IF_FAILED(reshape::PlanInsert(layout.extents, dimension, index, count, &plan));
    if (count == 0) return S_OK;
    return Reshape(S_OK, plan, E_OUTOFMEMORY);
}

HRESULT ArrayStore::DeleteIndices(LONG dimension, LONG index, LONG count, bool autoReDim) {
    if (!array) return DISP_E_BADINDEX;
    reshape::Plan plan;
    RETURN_IF_FAILED(reshape::PlanDelete(layout.extents, dimension, index, count, autoReDim, &plan));
    if (count == 0) return S_OK;
    return Reshape(S_OK, plan, E_OUTOFMEMORY);
}
