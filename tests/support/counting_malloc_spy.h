// A malloc spy that counts the task allocator's live bytes and their peak,
// for tests and benchmarks that must tell how much memory a call holds
// (safe arrays and the store allocate from the task allocator).
// Single-threaded, as its users are; registered with CoRegisterMallocSpy,
// it lives as long as the process.
#pragma once

#include <windows.h>

#include <unordered_map>

namespace testing_support {

class CountingMallocSpy final : public IMallocSpy {
public:
    long long live = 0;
    long long peak = 0;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
        if (!ppv) return E_POINTER;
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IMallocSpy)) {
            *ppv = static_cast<IMallocSpy*>(this);
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }  // lives as long as the process
    ULONG STDMETHODCALLTYPE Release() override { return 1; }

    SIZE_T STDMETHODCALLTYPE PreAlloc(SIZE_T cbRequest) override {
        request_ = cbRequest;
        return cbRequest;
    }
    void* STDMETHODCALLTYPE PostAlloc(void* pActual) override {
        if (pActual) Add(pActual, request_);
        return pActual;
    }
    void* STDMETHODCALLTYPE PreFree(void* pRequest, BOOL) override {
        Remove(pRequest);
        return pRequest;
    }
    void STDMETHODCALLTYPE PostFree(BOOL) override {}
    SIZE_T STDMETHODCALLTYPE PreRealloc(void* pRequest, SIZE_T cbRequest, void** ppNewRequest,
                                        BOOL) override {
        reallocFrom_ = pRequest;
        request_ = cbRequest;
        *ppNewRequest = pRequest;
        return cbRequest;
    }
    void* STDMETHODCALLTYPE PostRealloc(void* pActual, BOOL) override {
        if (pActual || request_ == 0) Remove(reallocFrom_);
        if (pActual) Add(pActual, request_);
        return pActual;
    }
    void* STDMETHODCALLTYPE PreGetSize(void* pRequest, BOOL) override { return pRequest; }
    SIZE_T STDMETHODCALLTYPE PostGetSize(SIZE_T cbActual, BOOL) override { return cbActual; }
    void* STDMETHODCALLTYPE PreDidAlloc(void* pRequest, BOOL) override { return pRequest; }
    int STDMETHODCALLTYPE PostDidAlloc(void*, BOOL, int fActual) override { return fActual; }
    void STDMETHODCALLTYPE PreHeapMinimize() override {}
    void STDMETHODCALLTYPE PostHeapMinimize() override {}

private:
    void Add(void* p, SIZE_T bytes) {
        sizes_[p] = bytes;
        live += static_cast<long long>(bytes);
        if (live > peak) peak = live;
    }
    void Remove(void* p) {
        auto it = sizes_.find(p);
        if (it == sizes_.end()) return;  // allocated before the spy came
        live -= static_cast<long long>(it->second);
        sizes_.erase(it);
    }

    SIZE_T request_ = 0;
    void* reallocFrom_ = nullptr;
    std::unordered_map<void*, SIZE_T> sizes_;
};

}  // namespace testing_support
