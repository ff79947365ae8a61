// Late-bound calls of vararg members, made by the dispatch base itself.
//
// The platform's ITypeInfo::Invoke hands a vararg member its trailing
// arguments as a one-dimensional VT_VARIANT safe array (lower bound 0, in
// left-to-right order; an empty one when there are none) and frees that list
// after the call. Wine's never frees it (40 bytes, plus 16 per argument, and
// every string copied into it, left on the heap by each call) and refuses a
// call without vararg arguments with DISP_E_BADPARAMCOUNT. So the dispatch
// base makes these calls here, with a list that it makes and frees itself,
// and leaves every other call to the type information.
//
// Nothing here takes memory but the list and what its elements copy, both
// from the platform's automation allocator: a failure answers E_OUTOFMEMORY,
// and the fixed arguments live in arrays on the stack.
#pragma once

#include "platform/automation.h"

// The most fixed parameters before the list that a member called here may
// have; a member with more is left to the type information.
constexpr UINT MaxVarargFixedParameters = 8;

// When `dispIdMember` with `wFlags` is a vararg method of `typeInfo` whose
// fixed parameters are VARIANTs or VARIANT pointers, and `params` gives at
// least those, by position (a VARIANT pointer given a value or a variable),
// calls it on `instance` with the remaining
// arguments as its list and answers in *result as ITypeInfo::Invoke would:
// S_OK; DISP_E_EXCEPTION with the member's failure in the EXCEPINFO; or the
// failure of making the call (E_OUTOFMEMORY when the list cannot be made).
// Any other call: false, and nothing is touched.
bool InvokeVarargMethod(ITypeInfo* typeInfo, void* instance, DISPID dispIdMember, WORD wFlags,
                        const DISPPARAMS* params, EXCEPINFO* pExcepInfo, HRESULT* result) noexcept;
