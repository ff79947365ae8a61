// Late-bound calls of vararg methods, made by the dispatch base itself.
//
// The platform's ITypeInfo::Invoke hands a vararg method its trailing
// arguments as a one-dimensional VT_VARIANT safe array (lower bound 0, in
// left-to-right order; an empty one when there are none) and frees that list
// after the call. Wine's never frees it (40 bytes, plus 16 per argument, and
// every string copied into it, left on the heap by each call) and refuses a
// call without vararg arguments with DISP_E_BADPARAMCOUNT. So the dispatch
// base makes these calls here, with a list that it makes and frees itself
// (object/vararg_arguments.h), and leaves every other call to the type
// information.
#pragma once

#include "object/vararg_arguments.h"

// A vararg method as it is called here, read once from its function
// description.
struct VarargMethod {
    ULONG_PTR slot;          // the byte offset of its function-table entry
    bool returnsResult;      // an HRESULT; otherwise nothing
    FixedParameters fixed;   // the parameters before the list
};

// Whether `fd` is a method called here: a stdcall vararg method returning an
// HRESULT or nothing, whose list (a SAFEARRAY(VARIANT)*) follows at most
// MaxVarargFixedParameters parameters that are VARIANTs or VARIANT pointers,
// none a [retval]. If so, its description goes into *method.
bool ReadVarargMethod(const FUNCDESC& fd, VarargMethod* method) noexcept;

// Calls `method` on `instance` with `params`, for which CanBind(method.fixed,
// params) holds, and answers as ITypeInfo::Invoke would: S_OK;
// DISP_E_EXCEPTION with the method's failure in the EXCEPINFO; or the failure
// of making the call (E_OUTOFMEMORY when the list cannot be made,
// DISP_E_TYPEMISMATCH when a result cannot go back into the caller's type).
HRESULT InvokeVarargMethod(const VarargMethod& method, void* instance, DISPPARAMS& params,
                           EXCEPINFO* pExcepInfo) noexcept;
