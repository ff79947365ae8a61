// Length-prefixed strings laid out as the platform lays them out: a 32-bit
// byte count, the characters, then a zero character. The BSTR points at the
// characters, so a BSTR is also a zero-terminated wide string.
#include "allocation_fault.h"
#include "copies.h"
#include "oleauto_native.h"

#include <cstdlib>
#include <cstring>

using platform_native::PlatformFree;
using platform_native::PlatformMalloc;

namespace {

constexpr size_t kPrefix = sizeof(uint32_t);
constexpr size_t kTerminator = sizeof(OLECHAR);
// Keeps the byte count representable in the prefix and the block within what
// a 32-bit process could ever allocate.
constexpr uint64_t kMaxBytes = 0x7FFFFFFFu - kPrefix - kTerminator;

BSTR AllocBytes(const void* data, uint64_t bytes) {
    if (bytes > kMaxBytes) return nullptr;
    auto* block = static_cast<unsigned char*>(PlatformMalloc(kPrefix + bytes + kTerminator));
    if (!block) return nullptr;
    const uint32_t count = static_cast<uint32_t>(bytes);
    std::memcpy(block, &count, kPrefix);
    unsigned char* text = block + kPrefix;
    if (data)
        std::memcpy(text, data, bytes);
    else
        std::memset(text, 0, bytes);  // the platform leaves it undefined; zero is one such value
    text[bytes] = 0;
    text[bytes + 1] = 0;
    return reinterpret_cast<BSTR>(text);
}

unsigned char* BlockOf(BSTR s) { return reinterpret_cast<unsigned char*>(s) - kPrefix; }

}  // namespace

BSTR SysAllocString(const OLECHAR* psz) {
    if (!psz) return nullptr;
    size_t n = 0;
    while (psz[n]) ++n;
    return AllocBytes(psz, static_cast<uint64_t>(n) * sizeof(OLECHAR));
}

BSTR SysAllocStringLen(const OLECHAR* strIn, UINT ui) {
    return AllocBytes(strIn, static_cast<uint64_t>(ui) * sizeof(OLECHAR));
}

BSTR platform_native::DuplicateString(BSTR s) { return AllocBytes(s, SysStringByteLen(s)); }

void SysFreeString(BSTR bstrString) {
    if (bstrString) PlatformFree(BlockOf(bstrString));
}

UINT SysStringByteLen(BSTR bstr) {
    if (!bstr) return 0;
    uint32_t count;
    std::memcpy(&count, BlockOf(bstr), kPrefix);
    return count;
}

UINT SysStringLen(BSTR pbstr) { return SysStringByteLen(pbstr) / sizeof(OLECHAR); }
