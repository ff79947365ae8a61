// Client objects that run code of the test inside the module's calls, as a
// script's objects do: an element whose AddRef or last Release runs a
// callback (a Class_Terminate), and an index whose default property does (a
// default Property Get). Both count themselves, so a test can assert that
// every one was released exactly once. Used by the members' re-entrancy and
// whole-array tests on every build, and by the lifetime tests and the hostile
// client against the built module.
#pragma once

#include <functional>
#include <utility>

#include "platform/automation.h"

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

// Answers `answer` for its default property after running the callback.
class IndexHook : public IDispatch {
public:
    static IndexHook* Create(LONG answer, std::function<void()> onRead) {
        return new IndexHook(answer, std::move(onRead));
    }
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
    HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS*, VARIANT* result,
                                     EXCEPINFO*, UINT*) override {
        if (id != DISPID_VALUE) return DISP_E_MEMBERNOTFOUND;
        ++reads;
        if (onRead_) onRead_();
        if (result) {
            VariantInit(result);
            V_VT(result) = VT_I4;
            V_I4(result) = answer_;
        }
        return S_OK;
    }
    int reads = 0;

private:
    IndexHook(LONG answer, std::function<void()> onRead) : answer_(answer), onRead_(std::move(onRead)) {
        ++Alive();
    }
    virtual ~IndexHook() { --Alive(); }
    ULONG refs_ = 1;
    LONG answer_;
    std::function<void()> onRead_;
};

// A variant holding `p` with a reference of its own.
inline VARIANT Holding(IUnknown* p) {
    VARIANT v;
    VariantInit(&v);
    V_VT(&v) = VT_UNKNOWN;
    V_UNKNOWN(&v) = p;
    p->AddRef();
    return v;
}
inline VARIANT Holding(IDispatch* p) {
    VARIANT v;
    VariantInit(&v);
    V_VT(&v) = VT_DISPATCH;
    V_DISPATCH(&v) = p;
    p->AddRef();
    return v;
}

}  // namespace client_hooks
