/*
 * Copies the path that the registry already holds for a type library's own locale into a second
 * key for locale 0, and removes that key again. Registration reads the path back from the
 * registry, so the library's ordinary registration has to come first. Both directions do nothing
 * for a library whose own locale is neutral, since its ordinary entry is already that key.
 */
#include "server/neutral_locale.h"

#include <cwchar>

#include "platform/raii.h"
#include "platform/result.h"

using platform::unique_bstr;

namespace {

// "TypeLib\{LIBID}\<major>.<minor>\0\win32" (or win64), as the platform names
// the keys it writes; the version in hexadecimal.
bool NeutralKeyName(const TLIBATTR& attributes, wchar_t* name, size_t size) {
    // A GUID in braces takes 38 characters and its terminating zero, so 40 is enough.
    wchar_t guid[40];
    if (StringFromGUID2(attributes.guid, guid, 40) == 0) return false;
    const wchar_t* system = attributes.syskind == SYS_WIN64 ? L"win64" : L"win32";
    // Hexadecimal matters from 10 on: version 1.10 becomes "1.a".
    const int written = std::swprintf(name, size, L"TypeLib\\%ls\\%x.%x\\0\\%ls", guid,
                                      attributes.wMajorVerNum, attributes.wMinorVerNum, system);
    return written > 0 && static_cast<size_t>(written) < size;
}

// The library's attributes, released on scope exit.
class LibraryAttributes {
public:
    // Keeps the pointer without a reference of its own, so the caller's library must outlive this
    // object; a failed call leaves get() null.
    explicit LibraryAttributes(ITypeLib* library) : library_(library) {
        if (FAILED(library->GetLibAttr(&attributes_))) attributes_ = nullptr;
    }
    ~LibraryAttributes() {
        if (attributes_) library_->ReleaseTLibAttr(attributes_);
    }
    LibraryAttributes(const LibraryAttributes&) = delete;
    LibraryAttributes& operator=(const LibraryAttributes&) = delete;
    const TLIBATTR* get() const { return attributes_; }

private:
    ITypeLib* library_;
    TLIBATTR* attributes_ = nullptr;
};

}  // namespace

HRESULT RegisterNeutralLocale(ITypeLib* library) {
    LibraryAttributes attributes(library);
    if (!attributes.get()) return E_FAIL;
    const TLIBATTR& a = *attributes.get();
    if (a.lcid == LOCALE_NEUTRAL) return S_OK;
    unique_bstr path;
    RETURN_IF_FAILED(QueryPathOfRegTypeLib(a.guid, a.wMajorVerNum, a.wMinorVerNum, a.lcid, path.put()));
    wchar_t name[96];
    if (!NeutralKeyName(a, name, 96)) return E_FAIL;
    // The stored size is in bytes and includes the terminating zero: a path of 20 characters gives
    // 42.
    const DWORD bytes = (SysStringLen(path.get()) + 1) * sizeof(wchar_t);
    const LONG written = RegSetKeyValueW(HKEY_CLASSES_ROOT, name, nullptr, REG_SZ, path.get(), bytes);
    return written == ERROR_SUCCESS ? S_OK : HRESULT_FROM_WIN32(written);
}

void UnregisterNeutralLocale(const TLIBATTR& attributes) {
    if (attributes.lcid == LOCALE_NEUTRAL) return;
    UnRegisterTypeLib(attributes.guid, attributes.wMajorVerNum, attributes.wMinorVerNum,
                      LOCALE_NEUTRAL, attributes.syskind);
}
