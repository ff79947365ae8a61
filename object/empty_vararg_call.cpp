/*
 * Calls a vararg method straight through its function-table slot when the caller gave exactly its
 * fixed arguments. The function description is looked up first, and the tests on flags, counts and
 * types all come before any argument is built, so a false return leaves the caller's block
 * untouched. From then on the answer is true with *result set, on failure too. The arguments are
 * put into parameter order, an empty list goes last, DispCallFunc runs the member, and [out]
 * temporaries are then converted back into the caller's arguments.
 */
#include "object/empty_vararg_call.h"

#include <vector>

#include "platform/raii.h"

using platform::unique_safearray;
using platform::unique_variant;

namespace {

// The function description of a method, released on scope exit.
class MethodDescription {
public:
    MethodDescription(ITypeInfo* typeInfo, DISPID id) : typeInfo_(typeInfo) {
        TYPEATTR* attr = nullptr;
        if (FAILED(typeInfo->GetTypeAttr(&attr))) return;
        const WORD count = attr->cFuncs;
        typeInfo->ReleaseTypeAttr(attr);
        for (UINT i = 0; i < count && !desc_; ++i) {
            FUNCDESC* fd = nullptr;
            if (FAILED(typeInfo->GetFuncDesc(i, &fd))) continue;
            // A property's accessors can share one memid, so the kind is compared as well. The
            // first match ends the loop through desc_; a description that does not match is
            // released in the same pass.
            if (fd->memid == id && fd->invkind == INVOKE_FUNC) {
                desc_ = fd;
            } else {
                typeInfo->ReleaseFuncDesc(fd);
            }
        }
    }
    ~MethodDescription() {
        if (desc_) typeInfo_->ReleaseFuncDesc(desc_);
    }
    MethodDescription(const MethodDescription&) = delete;
    MethodDescription& operator=(const MethodDescription&) = delete;
    const FUNCDESC* get() const { return desc_; }

private:
    // Borrowed, with no reference taken: it must outlive this object, whose destructor releases
    // the description through it.
    ITypeInfo* typeInfo_;
    FUNCDESC* desc_ = nullptr;
};

bool IsPointerTo(const TYPEDESC& t, VARTYPE vt) {
    // lptdesc means something only when vt is VT_PTR, so that test has to come first.
    return t.vt == VT_PTR && t.lptdesc->vt == vt;
}

bool IsVariantList(const TYPEDESC& t) {
    return IsPointerTo(t, VT_SAFEARRAY) && t.lptdesc->lptdesc->vt == VT_VARIANT;
}

// The shapes this helper can pass on unconverted: a VARIANT by value or a
// VARIANT*. Members with other fixed parameters keep the platform's answer.
bool IsPlainVariantParameter(const TYPEDESC& t) {
    return t.vt == VT_VARIANT || IsPointerTo(t, VT_VARIANT);
}

}  // namespace

bool CallWithEmptyVarargList(ITypeInfo* typeInfo, void* instance, DISPID dispIdMember,
                             WORD wFlags, const DISPPARAMS* params, EXCEPINFO* pExcepInfo,
                             HRESULT* result) {
    // Arguments are matched by position alone below, so a block with named ones is declined. Only
    // the method bit is tested: flags that also ask for a property read still pass.
    if (!(wFlags & DISPATCH_METHOD) || !params || params->cNamedArgs != 0) return false;
    MethodDescription method(typeInfo, dispIdMember);
    const FUNCDESC* fd = method.get();
    // A cParamsOpt of -1 marks a vararg method. At least one parameter must exist, or the
    // subtraction below would wrap.
    if (!fd || fd->cParamsOpt != -1 || fd->cParams < 1 || fd->callconv != CC_STDCALL) return false;
    // The list is the last parameter: with cParams 3, fixed is 2, parameters 0 and 1 come from the
    // caller and parameter 2 is the list.
    const UINT fixed = static_cast<UINT>(fd->cParams - 1);
    if (params->cArgs != fixed || (fixed > 0 && !params->rgvarg)) return false;
    if (!IsVariantList(fd->lprgelemdescParam[fixed].tdesc)) return false;
    const VARTYPE returned = fd->elemdescFunc.tdesc.vt;
    if (returned != VT_HRESULT && returned != VT_VOID) return false;
    for (UINT i = 0; i < fixed; ++i) {
        const ELEMDESC& e = fd->lprgelemdescParam[i];
        if (!IsPlainVariantParameter(e.tdesc) || (e.paramdesc.wParamFlags & PARAMFLAG_FRETVAL))
            return false;
    }

    // Arguments arrive last first. A VARIANT passes as the caller gave it; a
    // VARIANT* is the caller's variable, or, when a value was given, a
    // temporary (a copy of the value for an [in] parameter) whose content
    // goes back into the caller's argument, in the argument's type, after a
    // successful call, as the platform's dispatch does.
    std::vector<VARIANT> actuals(fixed + 1);
    std::vector<unique_variant> temporaries(fixed);
    std::vector<bool> writeBack(fixed, false);
    std::vector<VARTYPE> types(fixed + 1);
    std::vector<VARIANTARG*> pointers(fixed + 1);
    for (UINT i = 0; i < fixed; ++i) {
        // With two arguments, parameter 0 reads rgvarg[1] and parameter 1 reads rgvarg[0].
        VARIANT& given = params->rgvarg[params->cArgs - 1 - i];
        const ELEMDESC& e = fd->lprgelemdescParam[i];
        if (e.tdesc.vt == VT_VARIANT) {
            types[i] = VT_VARIANT;
            pointers[i] = &given;
            continue;
        }
        VARIANT* target = &given;
        // The member then writes directly into the caller's variable, so this case needs no
        // write-back.
        if (V_VT(&given) == (VT_BYREF | VT_VARIANT)) {
            target = V_VARIANTREF(&given);
        } else {
            target = temporaries[i].get();
            writeBack[i] = (e.paramdesc.wParamFlags & PARAMFLAG_FOUT) != 0;
            if (e.paramdesc.wParamFlags & PARAMFLAG_FIN) {
                const HRESULT copied = VariantCopyInd(target, &given);
                if (FAILED(copied)) {
                    *result = copied;
                    return true;
                }
            }
        }
        // This outer VARIANT only carries the pointer to target and owns nothing, so it is not
        // cleared afterwards.
        VariantInit(&actuals[i]);
        V_VT(&actuals[i]) = VT_BYREF | VT_VARIANT;
        V_VARIANTREF(&actuals[i]) = target;
        types[i] = VT_BYREF | VT_VARIANT;
        pointers[i] = &actuals[i];
    }

    unique_safearray list(SafeArrayCreateVector(VT_VARIANT, 0, 0));
    if (!list) {
        *result = E_OUTOFMEMORY;
        return true;
    }
    // The parameter is a pointer to a SAFEARRAY pointer, so the pointer needs a variable whose
    // address stays valid during the call.
    SAFEARRAY* listPointer = list.get();
    VARIANT& listArgument = actuals[fixed];
    VariantInit(&listArgument);
    V_VT(&listArgument) = VT_BYREF | VT_ARRAY | VT_VARIANT;
    V_ARRAYREF(&listArgument) = &listPointer;
    types[fixed] = V_VT(&listArgument);
    pointers[fixed] = &listArgument;

    VARIANT returnedValue;
    VariantInit(&returnedValue);
    // Two results come back: `called` says whether the call could be made at all, while the
    // member's own HRESULT arrives in returnedValue as a VT_ERROR.
    const HRESULT called =
        DispCallFunc(instance, static_cast<ULONG_PTR>(fd->oVft), CC_STDCALL,
                     returned == VT_HRESULT ? VT_ERROR : VT_EMPTY, fixed + 1, types.data(),
                     pointers.data(), &returnedValue);
    if (FAILED(called)) {
        *result = called;
        return true;
    }
    const HRESULT memberResult = returned == VT_HRESULT ? V_ERROR(&returnedValue) : S_OK;
    // A failing member skips the write-back, so arguments given as values keep what the caller put
    // there.
    if (FAILED(memberResult)) {
        if (pExcepInfo) {
            *pExcepInfo = EXCEPINFO{};
            pExcepInfo->scode = memberResult;
        }
        *result = DISP_E_EXCEPTION;
        return true;
    }
    for (UINT i = 0; i < fixed; ++i) {
        if (!writeBack[i]) continue;
        VARIANT& given = params->rgvarg[params->cArgs - 1 - i];
        unique_variant converted;
        // Conversion goes into a separate VARIANT before the argument is cleared, so a failed one
        // leaves that argument as it was; those before it have already been replaced. An argument
        // given as VT_I4 gets 2 back when the member left a VT_R8 of 2.0.
        if (FAILED(VariantChangeType(converted.get(), temporaries[i].get(), 0, V_VT(&given)))) {
            *result = DISP_E_TYPEMISMATCH;
            return true;
        }
        VariantClear(&given);
        given = converted.release();
    }
    *result = S_OK;
    return true;
}
