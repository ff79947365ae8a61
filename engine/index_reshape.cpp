// Insert and Delete of one index of one dimension, keeping the data.
#include <algorithm>

#include "engine/array_store.h"
#include "engine/reshape_walk.h"
#include "platform/result.h"

namespace {

// Reads the old shape into the list and the walk's source bounds, and the
// dimension as a 0-based entry; false when it names none of the array's.
// The dimension is checked before anything narrows it to the 16 bits of a
// bound query.
bool ReadOldShape(ArrayStore& store, LONG dimension, BoundsList& list, UINT* dims, UINT* entry) {
    *dims = store.DimensionCount();
    if (dimension < 1 || static_cast<ULONG>(dimension) > *dims) return false;
    *entry = static_cast<UINT>(dimension - 1);
    store.CollectBounds(list);
    reshape::BoundsFromList(list, *dims, store.srcLower, store.srcUpper);
    return true;
}

}  // namespace

HRESULT ArrayStore::InsertIndex(LONG dimension, LONG index) {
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

HRESULT ArrayStore::DeleteIndex(LONG dimension, LONG index) {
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
