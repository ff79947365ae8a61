// InsertDim and DeleteDim: adding or removing a whole dimension, keeping the
// data.
#include "engine/array_store.h"
#include "platform/result.h"

HRESULT ArrayStore::InsertDimension(LONG position, LONG lowerBound, LONG upperBound) {
    reshape::Plan plan;
    RETURN_IF_FAILED(
        reshape::PlanInsertDimension(layout.extents, position, lowerBound, upperBound, &plan));
    // As when the platform could not create the new array.
    const HRESULT hr = Apply(plan);
    return hr == E_OUTOFMEMORY ? DISP_E_BADINDEX : hr;
}

HRESULT ArrayStore::DeleteDimension(LONG dimension) {
    reshape::Plan plan;
    RETURN_IF_FAILED(reshape::PlanDeleteDimension(layout.extents, dimension, &plan));
    const HRESULT hr = Apply(plan);
    return hr == E_OUTOFMEMORY ? DISP_E_BADINDEX : hr;
}
