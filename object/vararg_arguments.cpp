/*
 * Lays out a vararg call in the parallel arrays types_ and values_, and afterwards carries results
 * back to the caller. CanBind must have accepted the call first, since the later steps index
 * without checking. BindFixed then fills the first slots and sets fixed_, from which MakeList
 * works out how many arguments remain and which slot the list takes. WriteBack comes last and
 * reads the temporaries_ and writeBackInto_ pairs that BindFixed left.
 */
#include "object/vararg_arguments.h"

#include <cstring>

#include "platform/result.h"

using platform::unique_safearray;
using platform::unique_variant;

namespace {

// The bytes a typed variable of type `vt` (the target of a VT_BYREF) holds,
// or 0 for a type WriteBack does not store into.
size_t StoredSize(VARTYPE vt) {
    // Tested before the switch because the array bit is combined with an element type: VT_ARRAY |
    // VT_I4 matches no case below.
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
    // The raw bytes are moved through the start of the variant's value, so one copy serves each
    // type; with its type set, VariantClear then frees a string or array, or releases an object.
    std::memcpy(&V_UI1(&old), V_BYREF(&given), size);
    VariantClear(&old);
    std::memcpy(V_BYREF(&given), &V_UI1(&value), size);
    // The caller's variable owns the value now; without this reset the owner of `value` would
    // release it a second time.
    VariantInit(&value);
}

// A VT_BYREF | `type` VARIANT referring to `target`.
void MakeReference(VARIANT* reference, VARTYPE type, void* target) {
    VariantInit(reference);
    V_VT(reference) = VT_BYREF | type;
    V_BYREF(reference) = target;
}

}  // namespace

bool CanBind(const FixedParameters& fixed, const DISPPARAMS& params) noexcept {
    if (fixed.count > MaxVarargFixedParameters) return false;
    if (params.cNamedArgs != 0 || params.cArgs < fixed.count) return false;
    if (params.cArgs > 0 && !params.rgvarg) return false;
    for (UINT i = 0; i < fixed.count; ++i) {
        // Arguments arrive last first: with cArgs 5, parameter 0 is rgvarg[4] and parameter 1 is
        // rgvarg[3].
        const VARTYPE given = V_VT(&params.rgvarg[params.cArgs - 1 - i]);
        if (fixed.parameter[i].byPointer && (given & VT_BYREF) &&
            given != (VT_BYREF | VT_VARIANT) && StoredSize(given & ~VT_BYREF) == 0)
            return false;
    }
    return true;
}

HRESULT VarargArguments::BindFixed(const FixedParameters& fixed, DISPPARAMS& params) noexcept {
    for (UINT i = 0; i < fixed.count; ++i) {
        VARIANT& given = params.rgvarg[params.cArgs - 1 - i];
        const FixedParameter& parameter = fixed.parameter[i];
        fixed_ = count_ = i + 1;
        if (!parameter.byPointer) {
            types_[i] = VT_VARIANT;
            values_[i] = &given;
            continue;
        }
        // Only meaningful for a VT_BYREF | VT_VARIANT argument; for other types the next lines
        // replace it.
        VARIANT* target = V_VARIANTREF(&given);
        if (V_VT(&given) != (VT_BYREF | VT_VARIANT)) {
            target = temporaries_[i].get();
            if (parameter.out) writeBackInto_[i] = &given;
            if (parameter.in) RETURN_IF_FAILED(VariantCopyInd(target, &given));
        }
        MakeReference(&references_[i], VT_VARIANT, target);
        types_[i] = VT_BYREF | VT_VARIANT;
        values_[i] = &references_[i];
    }
    return S_OK;
}

HRESULT VarargArguments::MakeList(const DISPPARAMS& params) noexcept {
    const UINT count = params.cArgs - fixed_;
    list_.reset(SafeArrayCreateVector(VT_VARIANT, 0, count));
    if (!list_) return E_OUTOFMEMORY;
    if (count > 0) {
        VARIANT* elements = nullptr;
        RETURN_IF_FAILED(SafeArrayAccessData(list_.get(), reinterpret_cast<void**>(&elements)));
        HRESULT hr = S_OK;
        // With cArgs 5 and two fixed, count is 3: element 0 comes from rgvarg[2], element 2 from
        // rgvarg[0].
        for (UINT j = 0; j < count && SUCCEEDED(hr); ++j)
            hr = VariantCopy(&elements[j], &params.rgvarg[count - 1 - j]);
        // Unlocked before hr is checked, because a locked array cannot be destroyed when list_
        // lets go of it.
        SafeArrayUnaccessData(list_.get());
        RETURN_IF_FAILED(hr);
    }
    listPointer_ = list_.get();
    MakeReference(&references_[fixed_], VT_ARRAY | VT_VARIANT, &listPointer_);
    types_[fixed_] = V_VT(&references_[fixed_]);
    values_[fixed_] = &references_[fixed_];
    count_ = fixed_ + 1;
    return S_OK;
}

HRESULT VarargArguments::WriteBack() noexcept {
    for (UINT i = 0; i < fixed_; ++i) {
        VARIANT* given = writeBackInto_[i];
        if (!given) continue;
        // Converting into a separate variant leaves the caller's variable untouched if the
        // conversion fails.
        unique_variant converted;
        if (FAILED(VariantChangeType(converted.get(), temporaries_[i].get(), 0,
                                     V_VT(given) & ~VT_BYREF)))
            return DISP_E_TYPEMISMATCH;
        // A value given by value is the caller's: the result is converted
        // as for a variable, and goes nowhere.
        if (V_VT(given) & VT_BYREF) StoreInto(*given, *converted.get());
    }
    return S_OK;
}
