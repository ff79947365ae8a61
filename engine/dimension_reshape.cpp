// InsertDim and DeleteDim: adding or removing a whole dimension, keeping the
// data.
#include "engine/array_store.h"
#include "engine/reshape_walk.h"
#include "platform/result.h"

HRESULT ArrayStore::InsertDimension(LONG position, LONG lowerBound, LONG upperBound) {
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

HRESULT ArrayStore::DeleteDimension(LONG dimension) {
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
