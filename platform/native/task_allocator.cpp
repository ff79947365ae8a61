// The task allocator: one process-wide IMalloc whose blocks carry a small
// header (a tag and the size), and a registry of live blocks so that DidAlloc
// can answer for any pointer without reading memory it does not own.
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <unordered_set>

#include "allocation_fault.h"
#include "oleauto_native.h"

using platform_native::PlatformFree;
using platform_native::PlatformMalloc;

namespace {

constexpr uint64_t kTag = 0x4b53415450584c50ull;  // marks a live block of ours
constexpr uint64_t kFreedTag = 0x4445455246584c50ull;

// No block larger than a 32-bit process could ever be given: beyond it the
// answer is a null block, as the platform's allocator answers when memory runs
// out, and never an abort of the process.
constexpr SIZE_T kMaxBlock = 0x7FFFFFFF;

struct alignas(16) BlockHeader {
    uint64_t tag;
    uint64_t size;
};

class TaskAllocator final : public IMalloc {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
        if (!ppv) return E_POINTER;
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IMalloc)) {
            *ppv = static_cast<IMalloc*>(this);
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    // The allocator lives as long as the process; references are not counted.
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }

    void* STDMETHODCALLTYPE Alloc(SIZE_T cb) override {
        if (cb > kMaxBlock) return nullptr;
        auto* header = static_cast<BlockHeader*>(PlatformMalloc(sizeof(BlockHeader) + cb));
        if (!header) return nullptr;
        header->tag = kTag;
        header->size = cb;
        void* user = header + 1;
        if (!Remember(user)) {
            PlatformFree(header);
            return nullptr;
        }
        return user;
    }

    void* STDMETHODCALLTYPE Realloc(void* pv, SIZE_T cb) override {
        if (!pv) return Alloc(cb);
        if (cb == 0) {
            Free(pv);
            return nullptr;
        }
        if (!Owns(pv)) return nullptr;
        void* fresh = Alloc(cb);
        if (!fresh) return nullptr;  // the old block stays valid
        const uint64_t old = HeaderOf(pv)->size;
        std::memcpy(fresh, pv, old < cb ? old : cb);
        Free(pv);
        return fresh;
    }

    void STDMETHODCALLTYPE Free(void* pv) override {
        // A foreign or already freed block is left alone rather than corrupting the heap.
        if (!pv || !Forget(pv)) return;
        BlockHeader* header = HeaderOf(pv);
        header->tag = kFreedTag;
        PlatformFree(header);
    }

    SIZE_T STDMETHODCALLTYPE GetSize(void* pv) override {
        if (!pv || !Owns(pv)) return static_cast<SIZE_T>(-1);
        return static_cast<SIZE_T>(HeaderOf(pv)->size);
    }

    int STDMETHODCALLTYPE DidAlloc(void* pv) override {
        if (!pv) return -1;  // a null pointer belongs to no allocator
        return Owns(pv) ? 1 : 0;
    }

    void STDMETHODCALLTYPE HeapMinimize() override {}

private:
    static BlockHeader* HeaderOf(void* pv) { return static_cast<BlockHeader*>(pv) - 1; }

    // No exception leaves the allocator: a registry that cannot be updated
    // or locked answers as if the block were not ours.
    bool Remember(void* pv) {
        try {
            std::lock_guard<std::mutex> hold(lock_);
            live_.insert(pv);
            return true;
        } catch (...) {
            return false;
        }
    }
    bool Forget(void* pv) {
        try {
            std::lock_guard<std::mutex> hold(lock_);
            return live_.erase(pv) != 0 && HeaderOf(pv)->tag == kTag;
        } catch (...) {
            return false;
        }
    }
    bool Owns(void* pv) {
        try {
            std::lock_guard<std::mutex> hold(lock_);
            return live_.count(pv) != 0 && HeaderOf(pv)->tag == kTag;
        } catch (...) {
            return false;
        }
    }

    std::mutex lock_;
    std::unordered_set<void*> live_;
};

TaskAllocator& Allocator() {
    // Never destroyed, so blocks freed during static destruction still find it.
    alignas(TaskAllocator) static unsigned char storage[sizeof(TaskAllocator)];
    static TaskAllocator* instance = new (storage) TaskAllocator();
    return *instance;
}

}  // namespace

HRESULT CoGetMalloc(DWORD dwMemContext, IMalloc** ppMalloc) {
    if (!ppMalloc) return E_INVALIDARG;
    *ppMalloc = nullptr;
    if (dwMemContext != MEMCTX_TASK) return E_INVALIDARG;
    *ppMalloc = &Allocator();
    (*ppMalloc)->AddRef();
    return S_OK;
}

void* CoTaskMemAlloc(SIZE_T cb) { return Allocator().Alloc(cb); }

void CoTaskMemFree(void* pv) { Allocator().Free(pv); }
