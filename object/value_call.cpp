#include "object/value_call.h"

#include "platform/raii.h"
#include "platform/result.h"

namespace {

bool IsVariantByValue(const ELEMDESC& e) {
    return e.tdesc.vt == VT_VARIANT &&
           !(e.paramdesc.wParamFlags & (PARAMFLAG_FOUT | PARAMFLAG_FRETVAL | PARAMFLAG_FLCID |
                                        PARAMFLAG_FOPT | PARAMFLAG_FHASDEFAULT));
}

bool IsVariantResult(const ELEMDESC& e) {
    return e.tdesc.vt == VT_PTR && e.tdesc.lptdesc->vt == VT_VARIANT &&
           (e.paramdesc.wParamFlags & PARAMFLAG_FRETVAL);
}

// The member's failure as the type information reports it: its code, and
// what the thread's error object says when the call left one.
void ReportFailure(HRESULT failure, EXCEPINFO* pExcepInfo) {
    if (!pExcepInfo) return;
    pExcepInfo->scode = failure;
    platform::com_ptr<IErrorInfo> error;
    if (GetErrorInfo(0, error.put()) != S_OK || !error) return;
    error->GetDescription(&pExcepInfo->bstrDescription);
    error->GetHelpFile(&pExcepInfo->bstrHelpFile);
    error->GetSource(&pExcepInfo->bstrSource);
    error->GetHelpContext(&pExcepInfo->dwHelpContext);
}

}  // namespace

bool ReadValueCall(const FUNCDESC& fd, ValueCall* call) noexcept {
    if (fd.callconv != CC_STDCALL || fd.elemdescFunc.tdesc.vt != VT_HRESULT || fd.cParamsOpt != 0)
        return false;
    if (fd.invkind == INVOKE_PROPERTYGET) {
        if (fd.cParams != 1 || !IsVariantResult(fd.lprgelemdescParam[0])) return false;
        *call = {static_cast<ULONG_PTR>(fd.oVft), 0, true};
        return true;
    }
    if (fd.invkind != INVOKE_FUNC || fd.cParams < 1 ||
        fd.cParams > static_cast<SHORT>(MaxValueArguments))
        return false;
    for (SHORT i = 0; i < fd.cParams; ++i)
        if (!IsVariantByValue(fd.lprgelemdescParam[i])) return false;
    *call = {static_cast<ULONG_PTR>(fd.oVft), static_cast<UINT>(fd.cParams), false};
    return true;
}

bool CanCallWithValues(const ValueCall& call, const DISPPARAMS& params) noexcept {
    return params.cNamedArgs == 0 && params.cArgs == call.values &&
           call.values <= MaxValueArguments;
}

HRESULT InvokeValueCall(const ValueCall& call, void* instance, const DISPPARAMS& params,
                        VARIANT* pVarResult, EXCEPINFO* pExcepInfo) noexcept {
    VARTYPE types[MaxValueArguments];
    VARIANTARG* values[MaxValueArguments];
    UINT count = call.values;
    // The read's value: the caller's variant, or one given back here.
    platform::unique_variant unwanted;
    VARIANT* value = pVarResult ? pVarResult : unwanted.get();
    VARIANT reference;
    if (call.read) {
        VariantInit(value);
        VariantInit(&reference);
        V_VT(&reference) = VT_BYREF | VT_VARIANT;
        V_VARIANTREF(&reference) = value;
        types[0] = V_VT(&reference);
        values[0] = &reference;
        count = 1;
    } else {
        // The arguments arrive last first; each passes as the caller gave it.
        for (UINT i = 0; i < count; ++i) {
            types[i] = VT_VARIANT;
            values[i] = &params.rgvarg[count - 1 - i];
        }
    }
    VARIANT returned;
    VariantInit(&returned);
    RETURN_IF_FAILED(DispCallFunc(instance, call.slot, CC_STDCALL, VT_ERROR, count, types, values,
                                  &returned));
    if (FAILED(V_ERROR(&returned))) {
        if (call.read) VariantClear(value);
        ReportFailure(V_ERROR(&returned), pExcepInfo);
        return DISP_E_EXCEPTION;
    }
    // A value by reference is followed, as the type information copies it.
    if (call.read && (V_VT(value) & VT_BYREF)) RETURN_IF_FAILED(VariantCopyInd(value, value));
    return S_OK;
}
