// The type library's registration, machine-wide through the platform and for
// one user by our own writer of the same entries.
#include <cstring>

#include <olectl.h>

#include "platform/raii.h"
#include "platform/result.h"
#include "server/registration.h"

using platform::unique_bstr;
using platform::unique_hkey;

namespace {

// The proxy classes of the platform's universal marshaler: interfaces and
// dual interfaces go through the type library, pure dispatch interfaces
// through IDispatch's own proxy.
constexpr WCHAR TypeLibraryProxy[] = L"{00020424-0000-0000-C000-000000000046}";
constexpr WCHAR DispatchProxy[] = L"{00020420-0000-0000-C000-000000000046}";

// The interface entries go into both registry views, so that 32- and 64-bit
// clients marshal the interface alike; the library's own keys are shared by
// both views.
constexpr REGSAM InterfaceViews[] = {KEY_WOW64_32KEY, KEY_WOW64_64KEY};

bool GuidText(const GUID& guid, WideText& text) {
    char ansi[GuidTextSize];
    return GuidToText(guid, ansi) != 0 && text.Add(ansi).ok();
}

// "TypeLib\{library}\<major>.<minor>", the version in hexadecimal digits.
bool VersionKey(const TLIBATTR& attributes, WideText& key) {
    key.Add("TypeLib\\");
    return GuidText(attributes.guid, key) &&
           key.Add("\\").AddHex(attributes.wMajorVerNum).Add(".").AddHex(attributes.wMinorVerNum).ok();
}

const char* SystemKindName(SYSKIND kind) {
    switch (kind) {
    case SYS_WIN16: return "win16";
    case SYS_WIN32: return "win32";
    case SYS_MAC: return "mac";
    case SYS_WIN64: return "win64";
    default: return nullptr;
    }
}

// Whether the platform registers the type as an interface of the library:
// interfaces that can be marshaled by the universal marshaler, and
// dispatch interfaces.
bool IsRegisteredInterface(const TYPEATTR& type) {
    return type.typekind == TKIND_DISPATCH ||
           (type.typekind == TKIND_INTERFACE && (type.wTypeFlags & TYPEFLAG_FOLEAUTOMATION));
}

class LibraryAttributes {
public:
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

class TypeAttributes {
public:
    explicit TypeAttributes(ITypeInfo* info) : info_(info) {
        if (FAILED(info->GetTypeAttr(&attributes_))) attributes_ = nullptr;
    }
    ~TypeAttributes() {
        if (attributes_) info_->ReleaseTypeAttr(attributes_);
    }
    TypeAttributes(const TypeAttributes&) = delete;
    TypeAttributes& operator=(const TypeAttributes&) = delete;
    const TYPEATTR* get() const { return attributes_; }

private:
    ITypeInfo* info_;
    TYPEATTR* attributes_ = nullptr;
};

bool WriteInterfaceEntries(RegistryChanges& changes, const TLIBATTR& library, const TYPEATTR& type,
                           const WCHAR* name) {
    WideText key("Interface\\");
    WideText libraryText;
    WideText version;
    if (!GuidText(type.guid, key) || !GuidText(library.guid, libraryText) ||
        !version.AddHex(library.wMajorVerNum).Add(".").AddHex(library.wMinorVerNum).ok())
        return false;
    const WCHAR* proxy = type.typekind == TKIND_INTERFACE || (type.wTypeFlags & TYPEFLAG_FDUAL)
                             ? TypeLibraryProxy
                             : DispatchProxy;
    WideText proxyKey(key), proxy32Key(key), libraryKey(key);
    proxyKey.Add("\\ProxyStubClsid");
    proxy32Key.Add("\\ProxyStubClsid32");
    libraryKey.Add("\\TypeLib");
    if (!proxyKey.ok() || !proxy32Key.ok() || !libraryKey.ok()) return false;
    for (REGSAM view : InterfaceViews) {
        if (!changes.Write(key.get(), nullptr, name, view) ||
            !changes.Write(proxyKey.get(), nullptr, proxy, view) ||
            !changes.Write(proxy32Key.get(), nullptr, proxy, view) ||
            !changes.Write(libraryKey.get(), nullptr, libraryText.get(), view) ||
            !changes.Write(libraryKey.get(), L"Version", version.get(), view))
            return false;
    }
    return true;
}

// The directory part of a path: everything before its last '\'.
bool DirectoryOf(const WCHAR* path, WideText& directory) {
    const WCHAR* last = wcsrchr(path, L'\\');
    if (!last) return directory.Add(L"").ok();
    WCHAR buffer[RegistryTextSize];
    const size_t length = static_cast<size_t>(last - path);
    if (length >= static_cast<size_t>(RegistryTextSize)) return false;
    std::memcpy(buffer, path, length * sizeof(WCHAR));
    buffer[length] = L'\0';
    return directory.Add(buffer).ok();
}

}  // namespace

bool WriteLibraryEntries(RegistryChanges& changes, ITypeLib* library, const WCHAR* modulePath,
                         const WCHAR* helpDirectory) {
    const LibraryAttributes attributes(library);
    if (!attributes.get()) return false;
    const TLIBATTR& lib = *attributes.get();
    const char* system = SystemKindName(lib.syskind);
    WideText versionKey;
    if (!system || !VersionKey(lib, versionKey)) return false;

    // The library's description: its help string, or its name without one.
    unique_bstr name;
    unique_bstr description;
    if (FAILED(library->GetDocumentation(-1, name.put(), description.put(), nullptr, nullptr)))
        return false;
    const WCHAR* title = description && *description.get() ? description.get() : name.get();

    WideText pathKey(versionKey), flagsKey(versionKey), helpKey(versionKey), flags, help;
    pathKey.Add("\\").AddHex(lib.lcid).Add("\\").Add(system);
    flagsKey.Add("\\FLAGS");
    helpKey.Add("\\HELPDIR");
    flags.AddDecimal(lib.wLibFlags);
    // Without a help directory the library's own directory is recorded.
    if (helpDirectory)
        help.Add(helpDirectory);
    else if (!DirectoryOf(modulePath, help))
        return false;
    if (!pathKey.ok() || !flagsKey.ok() || !helpKey.ok() || !flags.ok() || !help.ok())
        return false;
    if (!changes.Write(versionKey.get(), nullptr, title ? title : L"") ||
        !changes.Write(pathKey.get(), nullptr, modulePath) ||
        !changes.Write(flagsKey.get(), nullptr, flags.get()) ||
        !changes.Write(helpKey.get(), nullptr, help.get()))
        return false;

    const UINT count = library->GetTypeInfoCount();
    for (UINT i = 0; i < count; ++i) {
        platform::com_ptr<ITypeInfo> info;
        if (FAILED(library->GetTypeInfo(i, info.put()))) return false;
        const TypeAttributes type(info.get());
        if (!type.get()) return false;
        if (!IsRegisteredInterface(*type.get())) continue;
        unique_bstr typeName;
        if (FAILED(library->GetDocumentation(static_cast<INT>(i), typeName.put(), nullptr, nullptr,
                                             nullptr)))
            return false;
        if (!WriteInterfaceEntries(changes, lib, *type.get(), typeName ? typeName.get() : L""))
            return false;
    }
    return true;
}

void RemoveLibraryEntries(HKEY root, ITypeLib* library) {
    const LibraryAttributes attributes(library);
    if (!attributes.get()) return;
    const TLIBATTR& lib = *attributes.get();
    WideText libraryText;
    if (!GuidText(lib.guid, libraryText)) return;

    // Only interfaces that name this library as theirs.
    const UINT count = library->GetTypeInfoCount();
    for (UINT i = 0; i < count; ++i) {
        platform::com_ptr<ITypeInfo> info;
        if (FAILED(library->GetTypeInfo(i, info.put()))) continue;
        const TypeAttributes type(info.get());
        if (!type.get() || !IsRegisteredInterface(*type.get())) continue;
        WideText key("Interface\\");
        WideText libraryKey;
        if (!GuidText(type.get()->guid, key) || !libraryKey.Add(key.get()).Add("\\TypeLib").ok())
            continue;
        for (REGSAM view : InterfaceViews) {
            unique_hkey owner;
            if (RegOpenKeyExW(root, libraryKey.get(), 0, KEY_READ | view, owner.put()) != ERROR_SUCCESS)
                continue;
            WCHAR text[GuidTextSize + 1] = {};
            DWORD size = GuidTextSize * sizeof(WCHAR);
            DWORD kind = REG_NONE;
            const bool ours = RegQueryValueExW(owner.get(), nullptr, nullptr, &kind,
                                               reinterpret_cast<BYTE*>(text), &size) == ERROR_SUCCESS &&
                              kind == REG_SZ && _wcsicmp(text, libraryText.get()) == 0;
            owner.reset();
            if (ours) DeleteKeyTreeW(root, key.get(), view);
        }
    }

    WideText versionKey;
    WideText libraryKey("TypeLib\\");
    if (!VersionKey(lib, versionKey) || !libraryKey.Add(libraryText.get()).ok()) return;
    DeleteKeyTreeW(root, versionKey.get());
    // The library's key goes with its last version (a key with subkeys
    // cannot be deleted, so other versions keep it).
    RegDeleteKeyW(root, libraryKey.get());
}

HRESULT RegisterLibraryAt(RegistryChanges& changes, RegistrationScope scope, ITypeLib* library,
                          const WCHAR* modulePath, const WCHAR* helpDirectory) {
    if (scope == RegistrationScope::User)
        return WriteLibraryEntries(changes, library, modulePath, helpDirectory) ? S_OK
                                                                                 : SELFREG_E_TYPELIB;
    // The platform's call takes text it does not change as non-constant.
    return RegisterTypeLib(library, const_cast<WCHAR*>(modulePath),
                           const_cast<WCHAR*>(helpDirectory));
}

void UnregisterLibraryAt(HKEY root, RegistrationScope scope, ITypeLib* library) {
    if (scope == RegistrationScope::User) {
        RemoveLibraryEntries(root, library);
        return;
    }
    const LibraryAttributes attributes(library);
    if (!attributes.get()) return;
    const TLIBATTR& lib = *attributes.get();
    UnRegisterTypeLib(lib.guid, lib.wMajorVerNum, lib.wMinorVerNum, lib.lcid, lib.syskind);
}
