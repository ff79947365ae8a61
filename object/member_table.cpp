#include "object/member_table.h"

#include "platform/result.h"
#include "object/module.h"

namespace {

// Parameters a caller passes: not the result, not the locale.
UINT CallerParameters(const FUNCDESC& fd) {
    UINT count = 0;
    for (SHORT i = 0; i < fd.cParams; ++i) {
        const USHORT flags = fd.lprgelemdescParam[i].paramdesc.wParamFlags;
        // A method with two [in] parameters, an [lcid] and a [retval] counts 2.
        if (!(flags & (PARAMFLAG_FRETVAL | PARAMFLAG_FLCID))) ++count;
    }
    return count;
}

MemberEntry Describe(const FUNCDESC& fd) {
    MemberEntry entry = {};
    entry.id = fd.memid;
    entry.kind = fd.invkind;
    entry.restricted = (fd.wFuncFlags & FUNCFLAG_FRESTRICTED) != 0;
    const UINT parameters = CallerParameters(fd);
    const bool readWithoutParameters = fd.invkind == INVOKE_PROPERTYGET && parameters == 0;
    entry.mostArguments =
        fd.cParamsOpt == -1 || readWithoutParameters ? AnyArgumentCount : parameters;
    entry.callsItself = ReadVarargMethod(fd, &entry.vararg);
    entry.callsWithValues = ReadValueCall(fd, &entry.values);
    return entry;
}

// A function description of a type information, released on scope exit.
class FunctionDescription {
public:
    FunctionDescription(ITypeInfo* typeInfo, UINT index)
        : typeInfo_(typeInfo), result_(typeInfo->GetFuncDesc(index, &desc_)) {
        if (FAILED(result_)) desc_ = nullptr;
    }
    ~FunctionDescription() {
        if (desc_) typeInfo_->ReleaseFuncDesc(desc_);
    }
    FunctionDescription(const FunctionDescription&) = delete;
    FunctionDescription& operator=(const FunctionDescription&) = delete;
    const FUNCDESC* get() const { return desc_; }
    HRESULT result() const { return result_; }

private:
    ITypeInfo* typeInfo_;
    // Must stay declared before result_: members are initialised in this order, and the null set
    // here would otherwise overwrite the pointer GetFuncDesc stores while result_ is initialised.
    FUNCDESC* desc_ = nullptr;
    HRESULT result_;
};

UINT FunctionCount(ITypeInfo* typeInfo, HRESULT* hr) {
    TYPEATTR* attributes = nullptr;
    *hr = typeInfo->GetTypeAttr(&attributes);
    if (FAILED(*hr)) return 0;
    const UINT functions = attributes->cFuncs;
    typeInfo->ReleaseTypeAttr(attributes);
    return functions;
}

}  // namespace

MemberTable::~MemberTable() { Reset(); }

void MemberTable::Reset() noexcept {
    ServerFree(entries_);
    entries_ = nullptr;
    count_ = 0;
}

HRESULT MemberTable::Read(ITypeInfo* const* forms, UINT count) noexcept {
    Reset();
    UINT functions = 0;
    for (UINT k = 0; k < count; ++k) {
        HRESULT hr = S_OK;
        functions += FunctionCount(forms[k], &hr);
        RETURN_IF_FAILED(hr);
    }
    if (functions == 0) return S_OK;
    auto* entries = static_cast<MemberEntry*>(ServerAllocate(functions * sizeof(MemberEntry)));
    if (!entries) return E_OUTOFMEMORY;
    UINT at = 0;
    for (UINT k = 0; k < count; ++k) {
        HRESULT hr = S_OK;
        const UINT own = FunctionCount(forms[k], &hr);
        for (UINT i = 0; SUCCEEDED(hr) && i < own && at < functions; ++i) {
            FunctionDescription fd(forms[k], i);
            if (!fd.get()) {
                hr = FAILED(fd.result()) ? fd.result() : E_FAIL;
                break;
            }
            entries[at++] = Describe(*fd.get());
        }
        if (FAILED(hr)) {
            ServerFree(entries);
            return hr;
        }
    }
    entries_ = entries;
    count_ = at;
    return S_OK;
}

const MemberEntry* MemberTable::Find(MEMBERID id, WORD wFlags) const noexcept {
    for (UINT i = 0; i < count_; ++i) {
        const MemberEntry& entry = entries_[i];
        // INVOKEKIND values equal the DISPATCH_ flags bit for bit, so flags asking for method or
        // property read (1 | 2) match whichever kind comes first.
        if (entry.id == id && (entry.kind & wFlags) && !entry.restricted) return &entry;
    }
    return nullptr;
}

bool MemberTable::Has(MEMBERID id) const noexcept {
    for (UINT i = 0; i < count_; ++i)
        if (entries_[i].id == id) return true;
    return false;
}

HRESULT CheckArgumentCounts(const MemberEntry& member, const DISPPARAMS& params) noexcept {
    if (member.mostArguments == AnyArgumentCount) return S_OK;
    // cArgs includes the named arguments, so a put's value is counted on both sides.
    if (params.cArgs > member.mostArguments) return DISP_E_BADPARAMCOUNT;
    // A put takes one value; no other call takes one.
    UINT values = 0;
    for (UINT i = 0; i < params.cNamedArgs; ++i)
        values += params.rgdispidNamedArgs[i] == DISPID_PROPERTYPUT ? 1 : 0;
    const bool put = (member.kind & (INVOKE_PROPERTYPUT | INVOKE_PROPERTYPUTREF)) != 0;
    // A put with one DISPID_PROPERTYPUT name passes and with two is refused; a method is refused
    // at one.
    return values > (put ? 1u : 0u) ? DISP_E_BADPARAMCOUNT : S_OK;
}
