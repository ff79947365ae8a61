#include "object/vararg_call.h"

#include <cstring>

#include "platform/raii.h"

using platform::com_ptr;
using platform::unique_safearray;
using platform::unique_variant;

namespace {

// The function description of the method `id`, released on scope exit.
class MethodDescription {
public:
    MethodDescription(ITypeInfo* typeInfo, DISPID id) : typeInfo_(typeInfo) {
        com_ptr<ITypeInfo2> indexed;
        if (FAILED(typeInfo->QueryInterface(IID_ITypeInfo2, indexed.put_void()))) return;
        UINT index = 0;
        if (FAILED(indexed->GetFuncIndexOfMemId(id, INVOKE_FUNC, &index))) return;
        FUNCDESC* fd = nullptr;
        if (SUCCEEDED(typeInfo->GetFuncDesc(index, &fd)) && fd->memid == id &&
            fd->invkind == INVOKE_FUNC) {
            desc_ = fd;
        } else if (fd) {
            typeInfo->ReleaseFuncDesc(fd);
        }
    }
    ~MethodDescription() {
        if (desc_) typeInfo_->ReleaseFuncDesc(desc_);
    }
    MethodDescription(const MethodDescription&) = delete;
    MethodDescription& operator=(const MethodDescription&) = delete;
    const FUNCDESC* get() const { return desc_; }

private:
    ITypeInfo* typeInfo_;
    FUNCDESC* desc_ = nullptr;
};

bool IsPointerTo(const TYPEDESC& t, VARTYPE vt) {
    return t.vt == VT_PTR && t.lptdesc->vt == vt;
}

bool IsVariantList(const TYPEDESC& t) {
    return IsPointerTo(t, VT_SAFEARRAY) && t.lptdesc->lptdesc->vt == VT_VARIANT;
}

// The shapes passed on unconverted: a VARIANT by value or a VARIANT*.
bool IsPlainVariantParameter(const TYPEDESC& t) {
    return t.vt == VT_VARIANT || IsPointerTo(t, VT_VARIANT);
}

// The bytes a typed variable of type `vt` (the target of a VT_BYREF) holds,
// or 0 for a type this helper does not store into.
size_t StoredSize(VARTYPE vt) {
    if (vt & VT_ARRAY) return sizeof(SAFEARRAY*);
    switch (vt) {
    case VT_I1: case VT_UI1: return 1;
    case VT_I2: case VT_UI2: case VT_BOOL: return 2;
    case VT_I4: case VT_UI4: case VT_INT: case VT_UINT: case VT_R4: case VT_ERROR: return 4;
    case VT_R8: case VT_CY: case VT_DATE: case VT_I8: case VT_UI8: return 8;
    case VT_BSTR: case VT_DISPATCH: case VT_UNKNOWN: return sizeof(void*);
    default: return 0;
    }
}

// `value`, already of the type of the caller's typed variable `given`, goes
// into that variable, whose old value is released; `value` is left empty.
void StoreInto(VARIANT& given, VARIANT& value) {
    const VARTYPE type = V_VT(&given) & ~VT_BYREF;
    const size_t size = StoredSize(type);
    VARIANT old;
    VariantInit(&old);
    V_VT(&old) = type;
    std::memcpy(&V_UI1(&old), V_BYREF(&given), size);
    VariantClear(&old);
    std::memcpy(V_BYREF(&given), &V_UI1(&value), size);
    VariantInit(&value);
}

// Whether this helper makes the call of `fd` with `params`.
bool CallsItself(const FUNCDESC* fd, const DISPPARAMS* params) {
    if (!fd || fd->cParamsOpt != -1 || fd->cParams < 1 || fd->callconv != CC_STDCALL) return false;
    const UINT fixed = static_cast<UINT>(fd->cParams - 1);
    if (fixed > MaxVarargFixedParameters || params->cArgs < fixed) return false;
    if (params->cArgs > 0 && !params->rgvarg) return false;
    if (!IsVariantList(fd->lprgelemdescParam[fixed].tdesc)) return false;
    const VARTYPE returned = fd->elemdescFunc.tdesc.vt;
    if (returned != VT_HRESULT && returned != VT_VOID) return false;
    for (UINT i = 0; i < fixed; ++i) {
        const ELEMDESC& e = fd->lprgelemdescParam[i];
        if (!IsPlainVariantParameter(e.tdesc) || (e.paramdesc.wParamFlags & PARAMFLAG_FRETVAL))
            return false;
        // A typed variable of the caller's for a VARIANT* is one of the
        // types stored into here.
        const VARTYPE given = V_VT(&params->rgvarg[params->cArgs - 1 - i]);
        if (e.tdesc.vt == VT_PTR && (given & VT_BYREF) && given != (VT_BYREF | VT_VARIANT) &&
            StoredSize(given & ~VT_BYREF) == 0)
            return false;
    }
    return true;
}

// The trailing `count` arguments of `params` (which arrive last first) as a
// list in left-to-right order, each a copy as VariantCopy makes it: a
// by-reference argument stays a reference to the caller's variable.
HRESULT MakeList(const DISPPARAMS* params, UINT count, unique_safearray* list) {
    list->reset(SafeArrayCreateVector(VT_VARIANT, 0, count));
    if (!*list) return E_OUTOFMEMORY;
    if (count == 0) return S_OK;
    VARIANT* elements = nullptr;
    HRESULT hr = SafeArrayAccessData(list->get(), reinterpret_cast<void**>(&elements));
    if (FAILED(hr)) return hr;
    for (UINT j = 0; j < count && SUCCEEDED(hr); ++j)
        hr = VariantCopy(&elements[j], &params->rgvarg[count - 1 - j]);
    SafeArrayUnaccessData(list->get());
    return hr;
}

}  // namespace

bool InvokeVarargMethod(ITypeInfo* typeInfo, void* instance, DISPID dispIdMember, WORD wFlags,
                        const DISPPARAMS* params, EXCEPINFO* pExcepInfo, HRESULT* result) noexcept {
    if (!(wFlags & DISPATCH_METHOD) || !params || params->cNamedArgs != 0) return false;
    MethodDescription method(typeInfo, dispIdMember);
    const FUNCDESC* fd = method.get();
    if (!CallsItself(fd, params)) return false;
    const UINT fixed = static_cast<UINT>(fd->cParams - 1);
    const UINT listed = params->cArgs - fixed;

    // Fixed arguments come first (last in rgvarg). A VARIANT passes as the
    // caller gave it; a VARIANT* is the caller's VARIANT variable, or, when a
    // value or a typed variable was given, a temporary (a copy of the value
    // for an [in] parameter) whose content goes back into the caller's
    // argument or variable, in its type, after a successful call, as the
    // platform's dispatch does.
    VARIANT actuals[MaxVarargFixedParameters + 1];
    VARTYPE types[MaxVarargFixedParameters + 1];
    VARIANTARG* pointers[MaxVarargFixedParameters + 1];
    unique_variant temporaries[MaxVarargFixedParameters];
    bool writeBack[MaxVarargFixedParameters] = {};
    for (UINT i = 0; i < fixed; ++i) {
        VARIANT& given = params->rgvarg[params->cArgs - 1 - i];
        const ELEMDESC& e = fd->lprgelemdescParam[i];
        if (e.tdesc.vt == VT_VARIANT) {
            types[i] = VT_VARIANT;
            pointers[i] = &given;
            continue;
        }
        VARIANT* target = &given;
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
        VariantInit(&actuals[i]);
        V_VT(&actuals[i]) = VT_BYREF | VT_VARIANT;
        V_VARIANTREF(&actuals[i]) = target;
        types[i] = VT_BYREF | VT_VARIANT;
        pointers[i] = &actuals[i];
    }

    unique_safearray list;
    const HRESULT made = MakeList(params, listed, &list);
    if (FAILED(made)) {
        *result = made;
        return true;
    }
    SAFEARRAY* listPointer = list.get();
    VARIANT& listArgument = actuals[fixed];
    VariantInit(&listArgument);
    V_VT(&listArgument) = VT_BYREF | VT_ARRAY | VT_VARIANT;
    V_ARRAYREF(&listArgument) = &listPointer;
    types[fixed] = V_VT(&listArgument);
    pointers[fixed] = &listArgument;

    const VARTYPE returned = fd->elemdescFunc.tdesc.vt;
    VARIANT returnedValue;
    VariantInit(&returnedValue);
    const HRESULT called =
        DispCallFunc(instance, static_cast<ULONG_PTR>(fd->oVft), CC_STDCALL,
                     returned == VT_HRESULT ? VT_ERROR : VT_EMPTY, fixed + 1, types, pointers,
                     &returnedValue);
    if (FAILED(called)) {
        *result = called;
        return true;
    }
    const HRESULT memberResult = returned == VT_HRESULT ? V_ERROR(&returnedValue) : S_OK;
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
        const bool variable = (V_VT(&given) & VT_BYREF) != 0;
        unique_variant converted;
        if (FAILED(VariantChangeType(converted.get(), temporaries[i].get(), 0,
                                     V_VT(&given) & ~VT_BYREF))) {
            *result = DISP_E_TYPEMISMATCH;
            return true;
        }
        if (variable) {
            StoreInto(given, *converted.get());
        } else {
            VariantClear(&given);
            given = converted.release();
        }
    }
    *result = S_OK;
    return true;
}
