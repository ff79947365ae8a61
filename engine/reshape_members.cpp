// The five reshapes a caller asks for, each a plan carried out by the one
// mover.
#include "engine/array_store.h"
#include "platform/result.h"

// `plan` is a reference, so it is filled before the body runs, whichever argument is evaluated
// first. Planning errors pass through unchanged; only Apply's E_OUTOFMEMORY is translated.
HRESULT ArrayStore::Reshape(HRESULT planned, const reshape::Plan& plan, HRESULT outOfMemory) {
    RETURN_IF_FAILED(planned);
    const HRESULT hr = Apply(plan);
    return hr == E_OUTOFMEMORY ? outOfMemory : hr;
}

HRESULT ArrayStore::ReDim(const shape::Extents& to) {
    if (to.dims == 0 || !shape::Fits(to)) return E_FAIL;
    return Reshape(S_OK, reshape::PlanReDim(Extents(), to), E_FAIL);
}

HRESULT ArrayStore::InsertIndex(LONG dimension, LONG index) {
    reshape::Plan plan;
    return Reshape(reshape::PlanInsert(Extents(), dimension, index, &plan), plan,
                   DISP_E_BADINDEX);
}

HRESULT ArrayStore::DeleteIndex(LONG dimension, LONG index, bool autoReDim) {
    reshape::Plan plan;
    return Reshape(reshape::PlanDelete(Extents(), dimension, index, autoReDim, &plan), plan,
                   DISP_E_BADINDEX);
}

HRESULT ArrayStore::InsertDimension(LONG position, LONG lowerBound, LONG upperBound) {
    reshape::Plan plan;
    return Reshape(
        reshape::PlanInsertDimension(Extents(), position, lowerBound, upperBound, &plan),
        plan, DISP_E_BADINDEX);
}

HRESULT ArrayStore::DeleteDimension(LONG dimension) {
    reshape::Plan plan;
    return Reshape(reshape::PlanDeleteDimension(Extents(), dimension, &plan), plan,
                   DISP_E_BADINDEX);
}
