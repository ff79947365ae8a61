// The members that move the whole array in one call: to a new safe array of
// VARIANTs and from any safe array a VARIANT holds.
#include "object/plexum_members.h"

#include "engine/whole_array.h"
#include "platform/result.h"

HRESULT PlexumMembers::get_ToArray(VARIANT* pArray) {
    if (!pArray) return E_POINTER;
    if (!store) return DISP_E_BADINDEX;
    SAFEARRAY* copy = nullptr;
    RETURN_IF_FAILED(whole_array::CopyOut(*store, &copy));
    // An out value: written, never cleared first.
    V_VT(pArray) = VT_ARRAY | VT_VARIANT;
    V_ARRAY(pArray) = copy;
    return S_OK;
}

HRESULT PlexumMembers::FromArray(VARIANT source) {
    SAFEARRAY* array = nullptr;
    RETURN_IF_FAILED(whole_array::ArrayOf(source, &array));
    ArrayStore* made = nullptr;
    RETURN_IF_FAILED(whole_array::CopyIn(array, &made));
    made->autoReDim = autoReDim;
    // The new store is installed before the old one's elements are
    // released: code a release runs finds the whole new array.
    ArrayStore* old = store;
    store = made;
    ArrayStore::DestroyStore(&old);
    return S_OK;
}
