// Insert and Delete of one index of one dimension, keeping the data.
#include "engine/array_store.h"
#include "platform/result.h"

HRESULT ArrayStore::InsertIndex(LONG dimension, LONG index) {
    reshape::Plan plan;
    RETURN_IF_FAILED(reshape::PlanInsert(layout.extents, dimension, index, &plan));
    // As when the platform could not create the new array.
    const HRESULT hr = Apply(plan);
    return hr == E_OUTOFMEMORY ? DISP_E_BADINDEX : hr;
}

HRESULT ArrayStore::DeleteIndex(LONG dimension, LONG index) {
    reshape::Plan plan;
    RETURN_IF_FAILED(reshape::PlanDelete(layout.extents, dimension, index, autoReDim != 0, &plan));
    const HRESULT hr = Apply(plan);
    return hr == E_OUTOFMEMORY ? DISP_E_BADINDEX : hr;
}
