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

HRESULT ArrayStore::ReDimPreserve(SAFEARRAY* boundPairs) {
    shape::Extents to;
    RETURN_IF_FAILED(ExtentsFromBoundPairs(boundPairs, &to));
    // PlanReDim has no failure to report, hence S_OK.
    return Reshape(S_OK, reshape::PlanReDim(layout.extents, to), E_FAIL);
}

HRESULT ArrayStore::InsertIndex(LONG dimension, LONG index) {
    reshape::Plan plan;
    // Inserting at 2 in 1..3 keeps 1 and moves 2..3 to 3..4.
    return Reshape(reshape::PlanInsert(layout.extents, dimension, index, &plan), plan,
                   DISP_E_BADINDEX);
}

HRESULT ArrayStore::DeleteIndex(LONG dimension, LONG index, bool autoReDim) {
    reshape::Plan plan;
    // Deleting the single index of the second dimension in 5 x 1 leaves 5 elements with autoReDim,
    // and no array without it.
    return Reshape(reshape::PlanDelete(layout.extents, dimension, index, autoReDim, &plan), plan,
                   DISP_E_BADINDEX);
}

HRESULT ArrayStore::InsertDimension(LONG position, LONG lowerBound, LONG upperBound) {
    reshape::Plan plan;
    return Reshape(
        reshape::PlanInsertDimension(layout.extents, position, lowerBound, upperBound, &plan),
        plan, DISP_E_BADINDEX);
}

HRESULT ArrayStore::DeleteDimension(LONG dimension) {
    reshape::Plan plan;
    // Only elements at the deleted dimension's lower bound survive: 5 x 3 keeps 5 and releases 10.
    return Reshape(reshape::PlanDeleteDimension(layout.extents, dimension, &plan), plan,
                   DISP_E_BADINDEX);
}
