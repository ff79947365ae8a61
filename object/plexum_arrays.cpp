// The Plexum object's second face, IPlexumArrays2, whose IDispatch is the
// object's (the dispatch base routes each identifier to the interface whose
// member table has it) but for the type information it answers; here its
// type information and the members of its base, IPlexumArrays (the members
// IPlexumArrays2 adds are in plexum_arrays2.cpp).
#include "object/element_enumerator.h"
#include "object/plexum.h"
#include "platform/result.h"

HRESULT Plexum::Arrays::GetTypeInfoCount(UINT* pctinfo) {
    if (!pctinfo) return E_INVALIDARG;
    *pctinfo = 1;
    return S_OK;
}

HRESULT Plexum::Arrays::GetTypeInfo(UINT iTInfo, LCID /*lcid*/, ITypeInfo** ppTInfo) {
    return TypeInfoOf(Interface::Arrays2, iTInfo, ppTInfo);
}

// Both hold the object: a copy that fails is released, and FromArray
// releases the elements it replaces.
HRESULT Plexum::Arrays::get_ToArray(VARIANT* pArray) {
    const CallGrip grip = owner_->Grip();
    return owner_->members.get_ToArray(pArray);
}

HRESULT Plexum::Arrays::FromArray(VARIANT source) {
    const CallGrip grip = owner_->Grip();
    return owner_->members.FromArray(source);
}

HRESULT Plexum::Arrays::get__NewEnum(IUnknown** ppEnum) {
    if (!ppEnum) return E_POINTER;
    *ppEnum = nullptr;
    IEnumVARIANT* enumerator = nullptr;
    RETURN_IF_FAILED(CreateElementEnumerator(owner_, &enumerator));
    *ppEnum = enumerator;
    return S_OK;
}
