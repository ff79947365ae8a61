// The IPlexum members that work on the array, in interface order. Each checks
// its pointers and that a store exists, then makes one call into the store.
#include "object/plexum_members.h"

#include "object/about_text.h"
#include "platform/result.h"
#include "platform/user_services.h"

namespace {

// Both macros must expand to string literals, which the compiler joins around the line break.
const char AboutText[] = PLEXUM_ABOUT_TITLE "\n" PLEXUM_COPYRIGHT;
const char AboutCaption[] = "About Plexum";

}  // namespace

// Releasing elements can run client code that calls ReDim and makes a new store, so one pass may
// not be enough.
PlexumMembers::~PlexumMembers() {
    while (ReleaseStore()) {
    }
}

// True means a store was let go and the caller should ask again, since another may have taken its
// place; false means there was none.
bool PlexumMembers::ReleaseStore() {
    if (!store) return false;
    ArrayStore::Destroy(&store);
    return true;
}

// Bounds 1 to 10 give 10 - 1 + 1 = 10. The unsigned arithmetic wraps instead of overflowing:
// bounds -2147483648 to 2147483647 give 0.
HRESULT PlexumMembers::get_Count(SHORT nDim, LONG* pCount) {
    if (!pCount) return E_POINTER;
    if (!store) return DISP_E_BADINDEX;
    // In 32 bits, as callers have always seen it: 0 for a missing dimension.
    *pCount = static_cast<LONG>(static_cast<ULONG>(store->UpperBoundOf(nDim)) -
                                static_cast<ULONG>(store->LowerBoundOf(nDim)) + 1u);
    return S_OK;
}

// Only a null pointer or the lack of a store is an error here; whatever the store answers for nDim
// is returned with S_OK.
HRESULT PlexumMembers::get_LowerBound(SHORT nDim, LONG* pLower) {
    if (!pLower) return E_POINTER;
    if (!store) return DISP_E_BADINDEX;
    *pLower = store->LowerBoundOf(nDim);
    return S_OK;
}

HRESULT PlexumMembers::get_UpperBound(SHORT nDim, LONG* pUpper) {
    if (!pUpper) return E_POINTER;
    if (!store) return DISP_E_BADINDEX;
    *pUpper = store->UpperBoundOf(nDim);
    return S_OK;
}

HRESULT PlexumMembers::get_Value(LONG Index1, VARIANT index2, VARIANT index3, VARIANT index4,
                                 VARIANT index5, VARIANT index6, VARIANT index7, VARIANT index8,
                                 VARIANT index9, VARIANT index10, VARIANT* pVar) {
    return GetValue(pVar, Index1, index2, index3, index4, index5, index6, index7, index8, index9,
                    index10);
}

HRESULT PlexumMembers::put_Value(LONG Index1, VARIANT index2, VARIANT index3, VARIANT index4,
                                 VARIANT index5, VARIANT index6, VARIANT index7, VARIANT index8,
                                 VARIANT index9, VARIANT index10, VARIANT newValue) {
    return PutValue(&newValue, Index1, index2, index3, index4, index5, index6, index7, index8,
                    index9, index10);
}

// MB_TASKMODAL disables the calling thread's top-level windows while a box without an owner window
// is up.
void PlexumMembers::AboutBox() { platform::ShowMessageBox(AboutText, AboutCaption, MB_TASKMODAL); }

void PlexumMembers::Clear() {
    // Nobody reads a result: the interface declares none.
    if (store) store->Clear();
}

HRESULT PlexumMembers::Set(VARIANT var, SAFEARRAY** ppIndices) {
    if (!ppIndices) return E_POINTER;
    if (!store) return DISP_E_BADINDEX;
    ElementIndex index;
    // The index list is converted in full before the store is written, so a list that fails to
    // convert changes no element.
    RETURN_IF_FAILED(element_indices::FromList(store, *ppIndices, &index));
    return store->Put(index, &var);
}

HRESULT PlexumMembers::Get(VARIANT* pVar, SAFEARRAY** ppIndices) {
    if (!pVar || !ppIndices) return E_POINTER;
    if (!store) return DISP_E_BADINDEX;
    ElementIndex index;
    // When the list fails to convert, pVar has not been touched.
    RETURN_IF_FAILED(element_indices::FromList(store, *ppIndices, &index));
    return store->Get(index, pVar);
}

// Works without a store, unlike the other members that change the array: the first call creates
// it.
HRESULT PlexumMembers::ReDim(SAFEARRAY** ppIndices) {
    if (!ppIndices) return E_POINTER;
    shape::Extents extents;
    // All bounds are read before the store is touched, so a bad pair leaves the present array as
    // it was.
    RETURN_IF_FAILED(element_indices::ExtentsFromBoundPairs(*ppIndices, &extents));
    // Converting a bound may run the caller's code, which may make a store.
    return store ? store->ReDim(extents) : ArrayStore::Create(extents, &store);
}

HRESULT PlexumMembers::Insert(SHORT nDim, LONG index) {
    if (!store) return DISP_E_BADINDEX;
    return store->InsertIndex(static_cast<LONG>(nDim), index);
}

HRESULT PlexumMembers::Delete(SHORT nDim, LONG index) {
    if (!store) return DISP_E_BADINDEX;
    // Any nonzero setting counts as on, 1 as well as VARIANT_TRUE (-1), because put_AutoReDim does
    // not normalize what it stores.
    return store->DeleteIndex(static_cast<LONG>(nDim), index, autoReDim != 0);
}

HRESULT PlexumMembers::InsertDim(SHORT nDim, LONG LowerBound, LONG UpperBound) {
    if (!store) return DISP_E_BADINDEX;
    return store->InsertDimension(static_cast<LONG>(nDim), LowerBound, UpperBound);
}

HRESULT PlexumMembers::DeleteDim(SHORT nDim) {
    if (!store) return DISP_E_BADINDEX;
    return store->DeleteDimension(static_cast<LONG>(nDim));
}

// The setting belongs to the object and not to the store, so it can be read and written before any
// array exists.
HRESULT PlexumMembers::get_AutoReDim(VARIANT_BOOL* bVal) {
    if (!bVal) return E_POINTER;
    *bVal = autoReDim;
    return S_OK;
}

HRESULT PlexumMembers::put_AutoReDim(VARIANT_BOOL newValue) {
    // Stored as given: callers may read back any 16-bit value they wrote.
    autoReDim = newValue;
    return S_OK;
}
