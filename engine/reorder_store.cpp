// The store's reordering members: each checks the store and its arguments,
// then hands a view of the elements to one function of reorder.h.
#include "engine/array_store.h"
#include "platform/result.h"

namespace {

// Entry of dimension `dimension` (from 1), or false.
bool EntryOf(const shape::Extents& extents, LONG dimension, UINT* entry) {
    // Zero has to be refused before the subtraction, which would wrap it to a huge entry. In an
    // array of two dimensions, 1 and 2 give entries 0 and 1, while 0 and 3 return false and leave
    // *entry unset.
    if (dimension < 1 || static_cast<ULONG>(dimension) > extents.dims) return false;
    *entry = static_cast<UINT>(dimension - 1);
    return true;
}

}  // namespace

// Slice copies as every read of the store does; a copy that runs code which
// changes the store ends the slice, whose copy then describes no array.
struct ArrayStore::SliceWatch {
    ArrayStore* store;
    // The store's version_ when the slice began; SliceCopy compares against it after a copy that
    // may have run other code.
    ULONG seen;
};

HRESULT ArrayStore::SliceCopy(void* context, const VARIANT& element, VARIANT* into) {
    auto* watch = static_cast<SliceWatch*>(context);
    // Plain bits are copied without running any code, so the version needs no check here.
    if (storage::OwnsNothing(element)) {
        *into = element;
        return S_OK;
    }
    RETURN_IF_FAILED(watch->store->CopyElement(element, into));
    // After a change the view's element pointer may be stale, so the failure stops Slice before it
    // reads another element, and the partly filled array is freed there.
    return watch->store->version_ == watch->seen ? S_OK : E_FAIL;
}

// The view borrows the storage's element pointer, so each member makes a new one for its call and
// keeps none across a change of the buffer.
reorder::View ArrayStore::ViewOf() const {
    reorder::View view;
    view.layout = storage_.Layout();
    view.elements = storage_.Elements();
    return view;
}

HRESULT ArrayStore::SortIndices(const reorder::SortRequest& request) {
    if (!HasArray() || request.d >= Extents().dims) return DISP_E_BADINDEX;
    RETURN_IF_FAILED(reorder::Sort(ViewOf(), request));
    // Sort moves elements only in its last step, after its allocations, so a failure leaves both
    // the order and the version as they were.
    ++version_;
    return S_OK;
}

HRESULT ArrayStore::FindAlong(LONG dimension, LONG other, const VARIANT& value,
                              order::Comparison comparison, bool* found, LONG* index) const {
    UINT d = 0;
    // A line is fixed by one other index, so more than two dimensions are refused; with one
    // dimension `other` is ignored.
    if (!HasArray() || !EntryOf(Extents(), dimension, &d) || Extents().dims > 2) return DISP_E_BADINDEX;
    reorder::Line line;
    if (!reorder::LineOf(ViewOf(), d, other, &line)) return DISP_E_BADINDEX;
    return reorder::Find(line, value, comparison, found, index);
}

HRESULT ArrayStore::SearchAlong(LONG dimension, LONG other, const VARIANT& value,
                                order::Comparison comparison, LONG* index) const {
    UINT d = 0;
    if (!HasArray() || !EntryOf(Extents(), dimension, &d) || Extents().dims > 2) return DISP_E_BADINDEX;
    reorder::Line line;
    if (!reorder::LineOf(ViewOf(), d, other, &line)) return DISP_E_BADINDEX;
    // The line must already ascend under the same comparison. With lower bound 1 and elements 10,
    // 20, 20, 30, a search for 20 gives 2, the first match, and one for 40 gives 5, one past the
    // end.
    return reorder::Search(line, value, comparison, index);
}

HRESULT ArrayStore::ReverseIndices(LONG dimension) {
    UINT d = 0;
    if (!HasArray() || !EntryOf(Extents(), dimension, &d)) return DISP_E_BADINDEX;
    reorder::Reverse(ViewOf(), d);
    ++version_;
    return S_OK;
}

HRESULT ArrayStore::TransposeDimensions(LONG first, LONG second) {
    UINT d1 = 0;
    UINT d2 = 0;
    if (!HasArray() || !EntryOf(Extents(), first, &d1) || !EntryOf(Extents(), second, &d2)) {
        return DISP_E_BADINDEX;
    }
    if (d1 == d2) return S_OK;
    shape::Extents to;
    RETURN_IF_FAILED(reorder::Transpose(ViewOf(), d1, d2, &to));
    // Same elements, same buffer: the spare room is counted in the new
    // last dimension's slabs.
    const size_t buffer = storage_.Layout().Buffer();
    shape::Layout turned = shape::Layout::Of(to);
    // A 2 x 3 array with room for 4 slabs has a buffer of 8 elements; turned to 3 x 2 its slab is
    // 3, so the capacity becomes 8 / 3 = 2.
    if (turned.slab) turned.capacity = buffer / turned.slab;
    // An empty slab skips the division, yet the capacity may not fall below the count: 3 x 0
    // turned to 0 x 3 still needs 3.
    if (turned.capacity < to.count[to.dims - 1]) turned.capacity = to.count[to.dims - 1];
    storage_.Relayout(turned, nullptr);
    ++version_;
    return S_OK;
}

HRESULT ArrayStore::SliceOut(LONG dimension, LONG first, LONG last, SAFEARRAY** out) {
    UINT d = 0;
    if (!out) return E_POINTER;
    if (!HasArray() || !EntryOf(Extents(), dimension, &d)) return DISP_E_BADINDEX;
    SliceWatch watch{this, version_};
    return reorder::Slice(ViewOf(), d, first, last, {&ArrayStore::SliceCopy, &watch}, out);
}

HRESULT ArrayStore::InsertIndices(LONG dimension, LONG index, LONG count) {
    if (!HasArray()) return DISP_E_BADINDEX;
    reshape::Plan plan;
    RETURN_IF_FAILED(reshape::PlanInsert(Extents(), dimension, index, count, &plan));
    // Tested after the plan, so arguments the plan refuses fail even when nothing is to be
    // inserted.
    if (count == 0) return S_OK;
    return Reshape(S_OK, plan, E_OUTOFMEMORY);
}

HRESULT ArrayStore::DeleteIndices(LONG dimension, LONG index, LONG count, bool autoReDim) {
    if (!HasArray()) return DISP_E_BADINDEX;
    reshape::Plan plan;
    RETURN_IF_FAILED(reshape::PlanDelete(Extents(), dimension, index, count, autoReDim, &plan));
    if (count == 0) return S_OK;
    return Reshape(S_OK, plan, E_OUTOFMEMORY);
}
