// Late-bound calls of the members that take whole VARIANTs by value or answer
// one, made by the dispatch base itself.
//
// The platform's ITypeInfo::Invoke copies every by-value VARIANT argument
// before the call and the VARIANT result after it (Wine: VariantCopy, then
// VariantCopyInd), so a member that takes or answers a whole array would
// hold a second copy of it. Three shapes are called here instead, with the
// caller's arguments as they lie and the caller's result variant as the
// member's out parameter, answering as the type information does:
// - a method whose parameters are VARIANTs by value, none optional,
//   called with exactly that many positional arguments (FromArray);
// - a property read whose one parameter is its [retval] VARIANT*, called
//   without arguments (ToArray);
// - a method whose parameters are Integers and Longs, none optional, then
//   its [retval] VARIANT* (Slice), called with exactly that many positional
//   arguments, each an Integer or a Long (or a reference to one, or a
//   variant reference to one) whose value the parameter holds.
// Every other call of them (named arguments, other counts, arguments the
// platform would convert or refuse: refusals and the platform's collection
// call) is left to the type information.
#pragma once

#include "platform/automation.h"

// The most VARIANTs by value a method called here may take.
constexpr UINT MaxValueArguments = 4;

struct ValueCall {
    ULONG_PTR slot;   // the byte offset of its function-table entry
    UINT values;      // parameters before any [retval]; 0 for a read
    bool read;        // a property read answering its [retval] VARIANT*
    bool answers;     // a method of integers answering its [retval] VARIANT*
    VARTYPE types[MaxValueArguments];   // of the integers: VT_I2 or VT_I4
};

// Whether `fd` is a member called here: a stdcall function returning an
// HRESULT of one of the three shapes. If so, its description goes into
// *call.
bool ReadValueCall(const FUNCDESC& fd, ValueCall* call) noexcept;

// Whether `params` (whose lists hold what their counts say) is a call made
// here for `call`.
bool CanCallWithValues(const ValueCall& call, const DISPPARAMS& params) noexcept;

// Calls `call` on `instance` with `params`, for which CanCallWithValues
// holds: S_OK; DISP_E_EXCEPTION with the member's failure in the EXCEPINFO
// (its code, and what the thread's error object, if the call left one,
// says); or the failure of making the call. A read, or a method that
// answers, writes its value into *pVarResult (emptied first, never cleared:
// it is an out value) or, without one, gives it back; a method of VARIANTs
// leaves *pVarResult as it was.
HRESULT InvokeValueCall(const ValueCall& call, void* instance, const DISPPARAMS& params,
                        VARIANT* pVarResult, EXCEPINFO* pExcepInfo) noexcept;
