// A COM object that counts itself: tests hand it to the array as an element
// value and then assert how many references it holds and whether it is gone.
#pragma once

#include "platform/automation.h"

namespace testing_support {

class CountingUnknown : public IUnknown {
public:
    // Number of CountingUnknown objects alive in the process.
    static int& live() {
        static int count = 0;
        return count;
    }

    // Starts with one reference, owned by the caller.
    static CountingUnknown* Create() { return new CountingUnknown(); }

    ULONG refs() const { return refs_; }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
        if (!ppv) return E_POINTER;
        if (IsEqualIID(riid, IID_IUnknown)) {
            *ppv = static_cast<IUnknown*>(this);
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
    ULONG STDMETHODCALLTYPE Release() override {
        const ULONG left = --refs_;
        if (left == 0) delete this;
        return left;
    }

private:
    CountingUnknown() { ++live(); }
    virtual ~CountingUnknown() { --live(); }
    ULONG refs_ = 1;
};

}  // namespace testing_support
