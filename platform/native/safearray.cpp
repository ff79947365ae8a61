// Safe arrays in the published layout: a descriptor whose bounds are stored
// last dimension first, preceded by 16 bytes that hold the element type (or
// the interface identifier for interface elements), and element storage in
// which dimension 1 varies fastest. The API takes dimension 1 first.
#include <cstdlib>
#include <cstring>
#include <new>

#include "allocation_fault.h"
#include "copies.h"
#include "oleauto_native.h"
#include "vartype.h"

using platform_native::PlatformCalloc;
using platform_native::PlatformFree;
using platform_native::PlatformMalloc;

namespace {

constexpr size_t kPrefix = 16;
constexpr USHORT kHaveIid = FADF_HAVEIID;
constexpr USHORT kOwnerFlags = FADF_VARIANT | FADF_BSTR | FADF_UNKNOWN | FADF_DISPATCH;
// The storage of one array never exceeds what a 32-bit process can address,
// so an array created here could also be created by the real platform.
constexpr uint64_t kMaxDataBytes = 0x7FFFFFFFu;
constexpr ULONG kMaxLocks = 0xFFFF;

size_t DescriptorSize(UINT cDims) { return sizeof(SAFEARRAY) + (cDims - 1) * sizeof(SAFEARRAYBOUND); }

unsigned char* PrefixOf(SAFEARRAY* psa) { return reinterpret_cast<unsigned char*>(psa) - kPrefix; }

// Dimension d (1-based, API order) of the stored bounds.
SAFEARRAYBOUND& Bound(SAFEARRAY* psa, UINT d) { return psa->rgsabound[psa->cDims - d]; }

// Element size and feature flags for an element type; size 0 when refused.
struct ElementKind {
    ULONG size;
    USHORT features;
};

ElementKind KindOf(VARTYPE vt) {
    switch (vt) {
        case VT_VARIANT:
            return {sizeof(VARIANT), FADF_HAVEVARTYPE | FADF_VARIANT};
        case VT_BSTR:
            return {sizeof(BSTR), FADF_HAVEVARTYPE | FADF_BSTR};
        case VT_UNKNOWN:
            return {sizeof(IUnknown*), kHaveIid | FADF_UNKNOWN};
        case VT_DISPATCH:
            return {sizeof(IDispatch*), kHaveIid | FADF_DISPATCH};
        case VT_DECIMAL:
            return {sizeof(DECIMAL), FADF_HAVEVARTYPE};
        default:
            return {static_cast<ULONG>(platform_native::ScalarSize(vt)), FADF_HAVEVARTYPE};
    }
}

// Allocates a zeroed descriptor of cDims dimensions with its prefix.
SAFEARRAY* AllocDescriptor(UINT cDims) {
    auto* block = static_cast<unsigned char*>(PlatformCalloc(1, kPrefix + DescriptorSize(cDims)));
    if (!block) return nullptr;
    auto* psa = reinterpret_cast<SAFEARRAY*>(block + kPrefix);
    psa->cDims = static_cast<USHORT>(cDims);
    return psa;
}

void FreeDescriptor(SAFEARRAY* psa) { PlatformFree(PrefixOf(psa)); }

uint64_t ElementCount(SAFEARRAY* psa) {
    uint64_t n = 1;
    for (UINT i = 0; i < psa->cDims; ++i) n *= psa->rgsabound[i].cElements;
    return n;
}

// Allocates zeroed storage: all-zero is VT_EMPTY, a null string and a null
// reference, so every element starts empty.
bool AllocData(SAFEARRAY* psa, uint64_t bytes) {
    psa->pvData = PlatformCalloc(bytes ? bytes : 1, 1);
    return psa->pvData != nullptr;
}

unsigned char* ElementPtr(SAFEARRAY* psa, uint64_t i) {
    return static_cast<unsigned char*>(psa->pvData) + i * psa->cbElements;
}

// Releases every element the array owns, leaving the storage zeroed.
HRESULT ReleaseElements(SAFEARRAY* psa) {
    const uint64_t n = ElementCount(psa);
    if (!psa->pvData || !(psa->fFeatures & kOwnerFlags)) return S_OK;
    for (uint64_t i = 0; i < n; ++i) {
        unsigned char* p = ElementPtr(psa, i);
        if (psa->fFeatures & FADF_VARIANT) {
            VariantClear(reinterpret_cast<VARIANT*>(p));
        } else if (psa->fFeatures & FADF_BSTR) {
            BSTR s;
            std::memcpy(&s, p, sizeof s);
            SysFreeString(s);
        } else {
            IUnknown* u;
            std::memcpy(&u, p, sizeof u);
            if (u) u->Release();
        }
        std::memset(p, 0, psa->cbElements);
    }
    return S_OK;
}

// Duplicates a string with its byte length. Reading or writing one element
// copies a null string as an empty one, as the platform does; copying a whole
// array keeps null elements null.
BSTR CopyBstr(BSTR s, bool keepNull, HRESULT* hr) {
    *hr = S_OK;
    if (!s && keepNull) return nullptr;
    BSTR copy = platform_native::DuplicateString(s);
    if (!copy) *hr = E_OUTOFMEMORY;
    return copy;
}

// Copies one element of an array with the given features from `src` into
// `dst`, which holds an empty element.
HRESULT CopyElement(USHORT features, ULONG size, void* dst, const void* src, bool keepNull) {
    if (features & FADF_VARIANT)
        return VariantCopy(static_cast<VARIANT*>(dst), static_cast<const VARIANT*>(src));
    if (features & FADF_BSTR) {
        BSTR s;
        std::memcpy(&s, src, sizeof s);
        HRESULT hr;
        BSTR copy = CopyBstr(s, keepNull, &hr);
        if (FAILED(hr)) return hr;
        std::memcpy(dst, &copy, sizeof copy);
        return S_OK;
    }
    std::memcpy(dst, src, size);
    if (features & (FADF_UNKNOWN | FADF_DISPATCH)) {
        IUnknown* u;
        std::memcpy(&u, src, sizeof u);
        if (u) u->AddRef();
    }
    return S_OK;
}

// Offset (in elements) of an index vector given dimension 1 first.
HRESULT OffsetOf(SAFEARRAY* psa, const LONG* rgIndices, uint64_t* offset) {
    uint64_t off = 0;
    uint64_t stride = 1;
    for (UINT d = 1; d <= psa->cDims; ++d) {
        const SAFEARRAYBOUND& b = Bound(psa, d);
        const int64_t rel = static_cast<int64_t>(rgIndices[d - 1]) - b.lLbound;
        if (rel < 0 || static_cast<uint64_t>(rel) >= b.cElements) return DISP_E_BADINDEX;
        off += static_cast<uint64_t>(rel) * stride;
        stride *= b.cElements;
    }
    *offset = off;
    return S_OK;
}

}  // namespace

SAFEARRAY* SafeArrayCreate(VARTYPE vt, UINT cDims, SAFEARRAYBOUND* rgsabound) {
    if (cDims == 0 || cDims > 0xFFFF || !rgsabound) return nullptr;
    const ElementKind kind = KindOf(vt);
    if (kind.size == 0) return nullptr;
    bool empty = false;
    for (UINT i = 0; i < cDims; ++i) {
        // A count with the top bit set is a negative count passed as unsigned.
        if (rgsabound[i].cElements > 0x7FFFFFFFu) return nullptr;
        empty = empty || rgsabound[i].cElements == 0;
    }
    uint64_t count = empty ? 0 : 1;
    for (UINT i = 0; i < cDims && count; ++i) {
        count *= rgsabound[i].cElements;
        if (count > kMaxDataBytes) return nullptr;  // also keeps the product from overflowing
    }
    if (count * kind.size > kMaxDataBytes) return nullptr;

    SAFEARRAY* psa = AllocDescriptor(cDims);
    if (!psa) return nullptr;
    psa->fFeatures = kind.features;
    psa->cbElements = kind.size;
    for (UINT i = 0; i < cDims; ++i) psa->rgsabound[cDims - 1 - i] = rgsabound[i];
    if (kind.features & kHaveIid) {
        std::memcpy(PrefixOf(psa), vt == VT_DISPATCH ? &IID_IDispatch : &IID_IUnknown, sizeof(IID));
    } else {
        const DWORD stored = vt;
        std::memcpy(PrefixOf(psa) + kPrefix - sizeof stored, &stored, sizeof stored);
    }
    if (!AllocData(psa, count * kind.size)) {
        FreeDescriptor(psa);
        return nullptr;
    }
    return psa;
}

HRESULT SafeArrayAllocDescriptorEx(VARTYPE vt, UINT cDims, SAFEARRAY** ppsaOut) {
    if (!ppsaOut) return E_POINTER;
    *ppsaOut = nullptr;
    if (cDims == 0 || cDims > 0xFFFF) return E_INVALIDARG;
    const ElementKind kind = KindOf(vt);
    if (kind.size == 0) return E_INVALIDARG;
    SAFEARRAY* psa = AllocDescriptor(cDims);
    if (!psa) return E_OUTOFMEMORY;
    // Which elements need releasing is marked only on arrays created with
    // storage; a bare descriptor carries the element type alone.
    psa->fFeatures = kind.features & ~kOwnerFlags;
    psa->cbElements = kind.size;
    if (kind.features & kHaveIid) {
        std::memcpy(PrefixOf(psa), vt == VT_DISPATCH ? &IID_IDispatch : &IID_IUnknown, sizeof(IID));
    } else {
        const DWORD stored = vt;
        std::memcpy(PrefixOf(psa) + kPrefix - sizeof stored, &stored, sizeof stored);
    }
    *ppsaOut = psa;
    return S_OK;
}

HRESULT SafeArrayDestroyDescriptor(SAFEARRAY* psa) {
    if (!psa) return S_OK;
    if (psa->cLocks > 0) return DISP_E_ARRAYISLOCKED;
    FreeDescriptor(psa);
    return S_OK;
}

SAFEARRAY* SafeArrayCreateVector(VARTYPE vt, LONG lLbound, ULONG cElements) {
    SAFEARRAYBOUND bound = {cElements, lLbound};
    SAFEARRAY* psa = SafeArrayCreate(vt, 1, &bound);
    if (psa) psa->fFeatures |= FADF_CREATEVECTOR;
    return psa;
}

HRESULT SafeArrayDestroy(SAFEARRAY* psa) {
    if (!psa) return S_OK;
    if (psa->cLocks > 0) return DISP_E_ARRAYISLOCKED;
    ReleaseElements(psa);
    PlatformFree(psa->pvData);
    FreeDescriptor(psa);
    return S_OK;
}

UINT SafeArrayGetDim(SAFEARRAY* psa) { return psa ? psa->cDims : 0; }

UINT SafeArrayGetElemsize(SAFEARRAY* psa) { return psa ? psa->cbElements : 0; }

HRESULT SafeArrayGetLBound(SAFEARRAY* psa, UINT nDim, LONG* plLbound) {
    if (!psa || !plLbound) return E_INVALIDARG;
    if (nDim < 1 || nDim > psa->cDims) return DISP_E_BADINDEX;
    *plLbound = Bound(psa, nDim).lLbound;
    return S_OK;
}

HRESULT SafeArrayGetUBound(SAFEARRAY* psa, UINT nDim, LONG* plUbound) {
    if (!psa || !plUbound) return E_INVALIDARG;
    if (nDim < 1 || nDim > psa->cDims) return DISP_E_BADINDEX;
    const SAFEARRAYBOUND& b = Bound(psa, nDim);
    // Computed as the platform does, in 32 bits: an empty dimension has its
    // upper bound one below its lower bound.
    *plUbound = static_cast<LONG>(static_cast<uint32_t>(b.lLbound) + b.cElements - 1u);
    return S_OK;
}

HRESULT SafeArrayGetVartype(SAFEARRAY* psa, VARTYPE* pvt) {
    if (!psa || !pvt) return E_INVALIDARG;
    if (psa->fFeatures & FADF_HAVEVARTYPE) {
        DWORD stored;
        std::memcpy(&stored, PrefixOf(psa) + kPrefix - sizeof stored, sizeof stored);
        *pvt = static_cast<VARTYPE>(stored);
    } else if (psa->fFeatures & FADF_BSTR) {
        *pvt = VT_BSTR;
    } else if (psa->fFeatures & FADF_DISPATCH) {
        *pvt = VT_DISPATCH;
    } else if (psa->fFeatures & FADF_UNKNOWN) {
        *pvt = VT_UNKNOWN;
    } else if (psa->fFeatures & FADF_VARIANT) {
        *pvt = VT_VARIANT;
    } else {
        return E_INVALIDARG;
    }
    return S_OK;
}

HRESULT SafeArrayLock(SAFEARRAY* psa) {
    if (!psa) return E_INVALIDARG;
    if (psa->cLocks >= kMaxLocks) return E_UNEXPECTED;
    ++psa->cLocks;
    return S_OK;
}

HRESULT SafeArrayUnlock(SAFEARRAY* psa) {
    if (!psa) return E_INVALIDARG;
    if (psa->cLocks == 0) return E_UNEXPECTED;
    --psa->cLocks;
    return S_OK;
}

HRESULT SafeArrayGetElement(SAFEARRAY* psa, LONG* rgIndices, void* pv) {
    if (!psa || !rgIndices || !pv) return E_INVALIDARG;
    uint64_t offset;
    HRESULT hr = OffsetOf(psa, rgIndices, &offset);
    if (FAILED(hr)) return hr;
    hr = SafeArrayLock(psa);
    if (FAILED(hr)) return hr;
    const unsigned char* src = ElementPtr(psa, offset);
    if (psa->fFeatures & FADF_VARIANT) {
        hr = VariantCopy(static_cast<VARIANT*>(pv), reinterpret_cast<const VARIANT*>(src));
    } else {
        hr = CopyElement(psa->fFeatures, psa->cbElements, pv, src, false);
    }
    SafeArrayUnlock(psa);
    return hr;
}

HRESULT SafeArrayAccessData(SAFEARRAY* psa, void** ppvData) {
    if (!psa || !ppvData) return E_INVALIDARG;
    const HRESULT hr = SafeArrayLock(psa);
    if (FAILED(hr)) return hr;
    *ppvData = psa->pvData;
    return S_OK;
}

HRESULT SafeArrayUnaccessData(SAFEARRAY* psa) { return SafeArrayUnlock(psa); }

HRESULT platform_native::CopyArray(SAFEARRAY* psa, SAFEARRAY** ppsaOut) {
    if (!ppsaOut) return E_INVALIDARG;
    *ppsaOut = nullptr;
    if (!psa) return S_OK;
    SAFEARRAY* copy = AllocDescriptor(psa->cDims);
    if (!copy) return E_OUTOFMEMORY;
    std::memcpy(PrefixOf(copy), PrefixOf(psa), kPrefix);
    copy->fFeatures = psa->fFeatures & static_cast<USHORT>(~(FADF_AUTO | FADF_STATIC | FADF_EMBEDDED));
    copy->cbElements = psa->cbElements;
    for (UINT i = 0; i < psa->cDims; ++i) copy->rgsabound[i] = psa->rgsabound[i];
    const uint64_t n = ElementCount(psa);
    if (!AllocData(copy, n * psa->cbElements)) {
        FreeDescriptor(copy);
        return E_OUTOFMEMORY;
    }
    for (uint64_t i = 0; i < n; ++i) {
        const HRESULT hr =
            CopyElement(psa->fFeatures, psa->cbElements, ElementPtr(copy, i), ElementPtr(psa, i), true);
        if (FAILED(hr)) {
            SafeArrayDestroy(copy);  // releases the elements copied so far
            return hr;
        }
    }
    *ppsaOut = copy;
    return S_OK;
}
