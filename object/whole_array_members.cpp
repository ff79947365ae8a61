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
    storage::Storage made;
    RETURN_IF_FAILED(whole_array::CopyIn(array, &made));
    // The copy may have run a caller's code, which may have made a store.
    // The new elements are installed before the old ones are released, in
    // the same store: code a release runs finds the whole new array, and a
    // call still copying the old one (a ToArray) sees the store change.
    if (store) {
        store->Replace(made);
        return S_OK;
    }
    // Refused, the copy gives its elements back as it goes.
    return ArrayStore::Adopt(made, &store);
}
