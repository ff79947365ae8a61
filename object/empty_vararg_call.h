// Calls of vararg members that pass no vararg arguments.
//
// The platform's ITypeInfo::Invoke hands such a member an empty list (a
// one-dimensional VT_VARIANT safe array without elements). Wine's refuses the
// call with DISP_E_BADPARAMCOUNT and never reaches the member, so scripts
// that write o.ReDim or o.Get v would behave differently there. The dispatch
// base asks this helper to make such a call only after the type information
// refused it that way.
#pragma once

#include "platform/automation.h"

// When `dispIdMember` with `wFlags` is a vararg method and `params` gives
// exactly its fixed arguments, by position, calls it on `instance` with an
// empty list and answers as ITypeInfo::Invoke would (S_OK, or
// DISP_E_EXCEPTION with the member's failure in the EXCEPINFO). Any other
// call: false, and nothing is touched.
bool CallWithEmptyVarargList(ITypeInfo* typeInfo, void* instance, DISPID dispIdMember,
                             WORD wFlags, const DISPPARAMS* params, EXCEPINFO* pExcepInfo,
                             HRESULT* result);
