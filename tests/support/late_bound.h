// Late-bound calls as a script host makes them: the arguments given left to
// right reach IDispatch::Invoke last first, a put's value named
// DISPID_PROPERTYPUT. The tests of the dispatch door, the built module and
// the stress programs make every well-formed call through these; a test whose
// subject is a malformed parameter block (null arrays, counts that do not fit
// them) builds that block itself and passes it to LateCall.
#pragma once

#include <utility>
#include <vector>

#include "platform/automation.h"
#include "platform/raii.h"

namespace testing_support {

using platform::unique_variant;

// A call's arguments in the order the caller writes them, held as Invoke
// takes them. With DISPATCH_PROPERTYPUT in `flags` the last one, the value,
// is named DISPID_PROPERTYPUT. Owns the values: cleared when it goes (the
// targets of by-reference ones are the caller's).
class Arguments {
public:
    explicit Arguments(std::vector<VARIANT> inCallOrder = {}, WORD flags = DISPATCH_METHOD)
        : args_(inCallOrder.rbegin(), inCallOrder.rend()) {
        params_.rgvarg = args_.empty() ? nullptr : args_.data();
        params_.cArgs = static_cast<UINT>(args_.size());
        if ((flags & DISPATCH_PROPERTYPUT) && !args_.empty()) {
            params_.rgdispidNamedArgs = &put_;
            params_.cNamedArgs = 1;
        }
    }
    ~Arguments() {
        for (VARIANT& v : args_) VariantClear(&v);
    }
    Arguments(const Arguments&) = delete;
    Arguments& operator=(const Arguments&) = delete;

    DISPPARAMS* params() { return &params_; }
    // The argument the caller wrote at `position`, from 0.
    VARIANT& at(UINT position) { return args_[args_.size() - 1 - position]; }

private:
    std::vector<VARIANT> args_;
    DISPID put_ = DISPID_PROPERTYPUT;
    DISPPARAMS params_ = {nullptr, nullptr, 0, 0};
};

// What a late-bound call answered.
struct LateAnswer {
    HRESULT hr = E_UNEXPECTED;   // Invoke's own answer
    SCODE scode = S_OK;          // the exception's code, with DISP_E_EXCEPTION
    UINT argError = 0;
    unique_variant result;       // the call's value (none for a put)
    // The member's own code: the exception's for DISP_E_EXCEPTION, else
    // Invoke's.
    HRESULT code() const { return hr == DISP_E_EXCEPTION ? scode : hr; }
};

// Invoke with the caller's parameter block and result variant (null for
// none), IID_NULL and locale 0; the exception's strings are freed. `result`
// of the answer stays empty.
inline LateAnswer LateCall(IDispatch* d, DISPID id, WORD flags, DISPPARAMS* params, VARIANT* result) {
    LateAnswer a;
    EXCEPINFO info = {};
    a.hr = d->Invoke(id, IID_NULL, 0, flags, params, result, &info, &a.argError);
    a.scode = info.scode;
    SysFreeString(info.bstrSource);
    SysFreeString(info.bstrDescription);
    SysFreeString(info.bstrHelpFile);
    return a;
}

// The arguments left to right (owned, cleared after the call); the value in
// the answer, except for a put, which gets no result variant.
inline LateAnswer LateCall(IDispatch* d, DISPID id, WORD flags, Arguments& args) {
    unique_variant result;
    LateAnswer a = LateCall(d, id, flags, args.params(), (flags & DISPATCH_PROPERTYPUT) ? nullptr : result.get());
    a.result = std::move(result);
    return a;
}
inline LateAnswer LateCall(IDispatch* d, DISPID id, WORD flags, std::vector<VARIANT> args = {}) {
    Arguments owned(std::move(args), flags);
    return LateCall(d, id, flags, owned);
}

// The same by the member's name, as GetIDsOfNames resolves it; a name it
// does not know answers its failure.
inline LateAnswer LateCallByName(IDispatch* d, const OLECHAR* name, WORD flags,
                                 std::vector<VARIANT> args = {}) {
    Arguments owned(std::move(args), flags);
    DISPID id = 0;
    LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
    const HRESULT found = d->GetIDsOfNames(IID_NULL, names, 1, 0, &id);
    if (FAILED(found)) {
        LateAnswer refused;
        refused.hr = found;
        return refused;
    }
    return LateCall(d, id, flags, owned);
}

}  // namespace testing_support
