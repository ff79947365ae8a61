/*
 * Picks out the vararg methods that can be called directly and calls them through DispCallFunc.
 * ReadVarargMethod reduces a function description to a VarargMethod, and InvokeVarargMethod works
 * from that alone. One VarargArguments on the stack goes through binding, list making, the call
 * and write-back in that order, and a failure at one step skips the rest.
 */
#include "object/vararg_call.h"

#include "platform/result.h"

namespace {

bool IsPointerTo(const TYPEDESC& t, VARTYPE vt) {
    return t.vt == VT_PTR && t.lptdesc->vt == vt;
}

bool IsVariantList(const TYPEDESC& t) {
    // SAFEARRAY(VARIANT)* is described as VT_PTR, then VT_SAFEARRAY, then VT_VARIANT.
    return IsPointerTo(t, VT_SAFEARRAY) && t.lptdesc->lptdesc->vt == VT_VARIANT;
}

// A VARIANT by value or a VARIANT*, not the method's result: the shapes
// passed on unconverted.
bool ReadFixedParameter(const ELEMDESC& e, FixedParameter* parameter) {
    const USHORT flags = e.paramdesc.wParamFlags;
    if (flags & PARAMFLAG_FRETVAL) return false;
    if (e.tdesc.vt != VT_VARIANT && !IsPointerTo(e.tdesc, VT_VARIANT)) return false;
    *parameter = {e.tdesc.vt == VT_PTR, (flags & PARAMFLAG_FIN) != 0,
                  (flags & PARAMFLAG_FOUT) != 0};
    return true;
}

}  // namespace

bool ReadVarargMethod(const FUNCDESC& fd, VarargMethod* method) noexcept {
    if (fd.invkind != INVOKE_FUNC || fd.cParamsOpt != -1 || fd.cParams < 1 ||
        fd.callconv != CC_STDCALL)
        return false;
    // The list is the last parameter: cParams 3 gives 2 fixed ones and the list at index 2.
    const UINT fixed = static_cast<UINT>(fd.cParams - 1);
    if (fixed > MaxVarargFixedParameters || !IsVariantList(fd.lprgelemdescParam[fixed].tdesc))
        return false;
    const VARTYPE returned = fd.elemdescFunc.tdesc.vt;
    if (returned != VT_HRESULT && returned != VT_VOID) return false;
    VarargMethod read = {static_cast<ULONG_PTR>(fd.oVft), returned == VT_HRESULT, {fixed, {}}};
    for (UINT i = 0; i < fixed; ++i) {
        if (!ReadFixedParameter(fd.lprgelemdescParam[i], &read.fixed.parameter[i])) return false;
    }
    *method = read;
    return true;
}

HRESULT InvokeVarargMethod(const VarargMethod& method, void* instance, DISPPARAMS& params,
                           EXCEPINFO* pExcepInfo) noexcept {
    VarargArguments arguments;
    RETURN_IF_FAILED(arguments.BindFixed(method.fixed, params));
    RETURN_IF_FAILED(arguments.MakeList(params));
    VARIANT returned;
    VariantInit(&returned);
    // DispCallFunc's own HRESULT says only whether the call was made; the method's arrives in
    // `returned`, as VT_ERROR.
    RETURN_IF_FAILED(DispCallFunc(instance, method.slot, CC_STDCALL,
                                  method.returnsResult ? VT_ERROR : VT_EMPTY, arguments.Count(),
                                  arguments.Types(), arguments.Values(), &returned));
    const HRESULT memberResult = method.returnsResult ? V_ERROR(&returned) : S_OK;
    // A failed method gets no WriteBack, so its `out` temporaries are dropped. A success code such
    // as S_FALSE is not passed on.
    if (FAILED(memberResult)) {
        if (pExcepInfo) {
            *pExcepInfo = EXCEPINFO{};
            pExcepInfo->scode = memberResult;
        }
        return DISP_E_EXCEPTION;
    }
    return arguments.WriteBack();
}
