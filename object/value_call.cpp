#include "object/value_call.h"

#include <cstring>

#include "platform/raii.h"
#include "platform/result.h"

namespace {

bool IsVariantByValue(const ELEMDESC& e) {
    return e.tdesc.vt == VT_VARIANT &&
           !(e.paramdesc.wParamFlags & (PARAMFLAG_FOUT | PARAMFLAG_FRETVAL | PARAMFLAG_FLCID |
                                        PARAMFLAG_FOPT | PARAMFLAG_FHASDEFAULT));
}

bool IsIntegerByValue(const ELEMDESC& e) {
    return (e.tdesc.vt == VT_I2 || e.tdesc.vt == VT_I4) &&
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

// The value of an argument for an integer parameter of type `vt` when it is
// one as it lies: an Integer or a Long, or a reference to one, or a variant
// reference to either, that the parameter's type holds. Anything else is
// the type information's to convert or refuse.
bool IntegerOf(const VARIANT& argument, VARTYPE vt, LONG* value) {
    const VARIANT* v = &argument;
    if (V_VT(v) == (VT_BYREF | VT_VARIANT)) {
        v = V_VARIANTREF(v);
        if (!v) return false;
    }
    LONG x = 0;
    switch (V_VT(v)) {
        case VT_I2: x = V_I2(v); break;
        case VT_I4: x = V_I4(v); break;
        case VT_BYREF | VT_I2:
            if (!V_I2REF(v)) return false;
            x = *V_I2REF(v);
            break;
        case VT_BYREF | VT_I4:
            if (!V_I4REF(v)) return false;
            x = *V_I4REF(v);
            break;
        default: return false;
    }
    if (vt == VT_I2 && (x < -32768 || x > 32767)) return false;
    *value = x;
    return true;
}

}  // namespace

bool ReadValueCall(const FUNCDESC& fd, ValueCall* call) noexcept {
    if (fd.callconv != CC_STDCALL || fd.elemdescFunc.tdesc.vt != VT_HRESULT || fd.cParamsOpt != 0)
        return false;
    ValueCall made = {static_cast<ULONG_PTR>(fd.oVft), 0, false, false, {}};
    if (fd.invkind == INVOKE_PROPERTYGET) {
        if (fd.cParams != 1 || !IsVariantResult(fd.lprgelemdescParam[0])) return false;
        made.read = true;
        *call = made;
        return true;
    }
    if (fd.invkind != INVOKE_FUNC || fd.cParams < 1) return false;
    const ELEMDESC* params = fd.lprgelemdescParam;
    const UINT count = static_cast<UINT>(fd.cParams);
    if (count >= 2 && IsVariantResult(params[count - 1])) {
        // Integers, then the value it answers.
        if (count - 1 > MaxValueArguments) return false;
        for (UINT i = 0; i + 1 < count; ++i) {
            if (!IsIntegerByValue(params[i])) return false;
            made.types[i] = params[i].tdesc.vt;
        }
        made.values = count - 1;
        made.answers = true;
        *call = made;
        return true;
    }
    if (count > MaxValueArguments) return false;
    for (UINT i = 0; i < count; ++i)
        if (!IsVariantByValue(params[i])) return false;
    made.values = count;
    *call = made;
    return true;
}

bool CanCallWithValues(const ValueCall& call, const DISPPARAMS& params) noexcept {
    if (params.cNamedArgs != 0 || params.cArgs != call.values || call.values > MaxValueArguments)
        return false;
    if (!call.answers) return true;
    for (UINT i = 0; i < call.values; ++i) {
        LONG value = 0;
        if (!IntegerOf(params.rgvarg[call.values - 1 - i], call.types[i], &value)) return false;
    }
    return true;
}

HRESULT InvokeValueCall(const ValueCall& call, void* instance, const DISPPARAMS& params,
                        VARIANT* pVarResult, EXCEPINFO* pExcepInfo) noexcept {
    VARTYPE types[MaxValueArguments + 1];
    VARIANTARG* values[MaxValueArguments + 1];
    VARIANT integers[MaxValueArguments];
    UINT count = call.values;
    // The arguments arrive last first. VARIANTs pass as the caller gave
    // them; integers as the values CanCallWithValues found.
    for (UINT i = 0; i < count; ++i) {
        VARIANT& given = params.rgvarg[count - 1 - i];
        if (!call.answers) {
            types[i] = VT_VARIANT;
            values[i] = &given;
            continue;
        }
        LONG x = 0;
        if (!IntegerOf(given, call.types[i], &x)) return E_UNEXPECTED;
        std::memset(static_cast<void*>(&integers[i]), 0, sizeof(VARIANT));
        V_VT(&integers[i]) = call.types[i];
        if (call.types[i] == VT_I2) V_I2(&integers[i]) = static_cast<SHORT>(x);
        else V_I4(&integers[i]) = x;
        types[i] = call.types[i];
        values[i] = &integers[i];
    }
    // The value answered: the caller's variant, or one given back here.
    const bool answers = call.read || call.answers;
    platform::unique_variant unwanted;
    VARIANT* value = pVarResult ? pVarResult : unwanted.get();
    VARIANT reference;
    if (answers) {
        VariantInit(value);
        VariantInit(&reference);
        V_VT(&reference) = VT_BYREF | VT_VARIANT;
        V_VARIANTREF(&reference) = value;
        types[count] = V_VT(&reference);
        values[count] = &reference;
        ++count;
    }
    VARIANT returned;
    VariantInit(&returned);
    RETURN_IF_FAILED(DispCallFunc(instance, call.slot, CC_STDCALL, VT_ERROR, count, types, values,
                                  &returned));
    if (FAILED(V_ERROR(&returned))) {
        if (answers) VariantClear(value);
        ReportFailure(V_ERROR(&returned), pExcepInfo);
        return DISP_E_EXCEPTION;
    }
    // A value by reference is followed, as the type information copies it.
    if (answers && (V_VT(value) & VT_BYREF)) RETURN_IF_FAILED(VariantCopyInd(value, value));
    return S_OK;
}
