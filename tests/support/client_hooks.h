// Client objects that run code of the test inside the module's calls, as a
// script's objects do: an element whose AddRef or last Release runs a
// callback (a Class_Terminate), and an object whose default property does (a
// default Property Get), the tests' one IDispatch of a client. Both count
// themselves, so a test can assert that every one was released exactly once.
// Used on every build (the members' and the platform's conversion tests) and
// against the built module (the COM tests and the hostile client).
#pragma once

#include <functional>
#include <utility>

#include "platform/automation.h"
#include "support/variants.h"

namespace client_hooks {

// Hooks alive in the process.
inline int& Alive() {
    static int n = 0;
    return n;
}

class ElementHook : public IUnknown {
public:
    // One reference, the caller's.
    static ElementHook* Create(std::function<void()> onLastRelease,
                               std::function<void()> onAddRef = nullptr) {
        return new ElementHook(std::move(onLastRelease), std::move(onAddRef));
    }
    ULONG refs() const { return refs_; }
    // Code for the next AddRef, once.
    void OnNextAddRef(std::function<void()> code) { onAddRef_ = std::move(code); }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
        if (!ppv) return E_POINTER;
        *ppv = nullptr;
        if (!IsEqualIID(riid, IID_IUnknown)) return E_NOINTERFACE;
        *ppv = static_cast<IUnknown*>(this);
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override {
        const ULONG now = ++refs_;
        // Once: the callback may copy this element again.
        if (onAddRef_) std::exchange(onAddRef_, nullptr)();
        return now;
    }
    ULONG STDMETHODCALLTYPE Release() override {
        const ULONG left = --refs_;
        if (left == 0) {
            if (onLastRelease_) onLastRelease_();
            delete this;
        }
        return left;
    }

private:
    ElementHook(std::function<void()> onLastRelease, std::function<void()> onAddRef)
        : onLastRelease_(std::move(onLastRelease)), onAddRef_(std::move(onAddRef)) {
        ++Alive();
    }
    virtual ~ElementHook() { --Alive(); }
    ULONG refs_ = 1;
    std::function<void()> onLastRelease_;
    std::function<void()> onAddRef_;
};

// An object with a default property (DISPID_VALUE), as a script's object
// with a default Property Get: each read runs the callback, then answers the
// value, or the failure of an object without one. It counts its calls
// (`reads`, of any member) and records whether each was the well-formed read
// the platform's conversion makes (IID_NULL, a property get, no arguments, a
// result variant).
class IndexHook : public IDispatch {
public:
    // One reference, the caller's.
    static IndexHook* Create(LONG answer, std::function<void()> onRead = nullptr) {
        VARIANT v;
        VariantInit(&v);
        V_VT(&v) = VT_I4;
        V_I4(&v) = answer;
        return Answering(v, std::move(onRead));
    }
    // Takes ownership of `value`.
    static IndexHook* Answering(VARIANT value, std::function<void()> onRead = nullptr) {
        return new IndexHook(value, S_OK, std::move(onRead));
    }
    // Reads fail with `failure`; DISP_E_MEMBERNOTFOUND is an object without
    // a default property.
    static IndexHook* Failing(HRESULT failure = DISP_E_MEMBERNOTFOUND) {
        VARIANT none;
        VariantInit(&none);
        return new IndexHook(none, failure, nullptr);
    }
    ULONG refs() const { return refs_; }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
        if (!ppv) return E_POINTER;
        *ppv = nullptr;
        if (!IsEqualIID(riid, IID_IUnknown) && !IsEqualIID(riid, IID_IDispatch)) return E_NOINTERFACE;
        *ppv = static_cast<IDispatch*>(this);
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
    ULONG STDMETHODCALLTYPE Release() override {
        const ULONG left = --refs_;
        if (left == 0) delete this;
        return left;
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
        if (!count) return E_INVALIDARG;
        *count = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo** info) override {
        if (info) *info = nullptr;
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID riid, LCID, WORD flags, DISPPARAMS* params,
                                     VARIANT* result, EXCEPINFO*, UINT*) override {
        ++reads;
        wellFormed = wellFormed && id == DISPID_VALUE && IsEqualIID(riid, IID_NULL) &&
                     (flags & DISPATCH_PROPERTYGET) && params && params->cArgs == 0 && result;
        if (id != DISPID_VALUE) return DISP_E_MEMBERNOTFOUND;
        if (onRead_) onRead_();
        if (FAILED(failure_)) return failure_;
        return result ? VariantCopy(result, &value_) : S_OK;
    }
    int reads = 0;
    bool wellFormed = true;

private:
    IndexHook(VARIANT value, HRESULT failure, std::function<void()> onRead)
        : value_(value), failure_(failure), onRead_(std::move(onRead)) {
        ++Alive();
    }
    virtual ~IndexHook() {
        VariantClear(&value_);
        --Alive();
    }
    ULONG refs_ = 1;
    VARIANT value_;
    HRESULT failure_;
    std::function<void()> onRead_;
};

// A variant holding `p` with a reference of its own.
inline VARIANT Holding(IUnknown* p) { return testing_support::Unk(p); }
inline VARIANT Holding(IDispatch* p) {
    p->AddRef();
    return testing_support::Dispatch(p);
}

}  // namespace client_hooks
