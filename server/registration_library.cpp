// The type library's registration, machine-wide through the platform and for
// one user by our own writer of the same entries.
#include "server/registration_library.h"

#include <cwchar>
#include <memory>

#include <olectl.h>

#include "platform/raii.h"
#include "platform/result.h"

using platform::com_ptr;
using platform::unique_bstr;
using platform::unique_hkey;
using platform::unique_tlibattr;
using platform::unique_typeattr;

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

constexpr int GuidTextSize = 39;

const WCHAR* SystemKindName(SYSKIND kind) {
    switch (kind) {
    case SYS_WIN32: return L"win32";
    case SYS_WIN64: return L"win64";
    default: return nullptr;
    }
}

// "TypeLib\{library}\<major>.<minor>", the version in hexadecimal digits,
// and "<that>\<locale>\<system kind>" (the locale in hexadecimal too).
bool VersionKey(const TLIBATTR& lib, WCHAR (&key)[RegistryTextSize]) {
    WCHAR id[GuidTextSize];
    return StringFromGUID2(lib.guid, id, GuidTextSize) > 0 &&
           FormatText(key, L"TypeLib\\%ls\\%x.%x", id, lib.wMajorVerNum, lib.wMinorVerNum);
}

bool PathKey(const TLIBATTR& lib, LCID locale, WCHAR (&key)[RegistryTextSize]) {
    WCHAR version[RegistryTextSize];
    const WCHAR* system = SystemKindName(lib.syskind);
    return system && VersionKey(lib, version) &&
           FormatText(key, L"%ls\\%lx\\%ls", version, static_cast<unsigned long>(locale), system);
}

// Whether the platform registers the type as an interface of the library:
// interfaces that can be marshaled by the universal marshaler, and
// dispatch interfaces.
bool IsRegisteredInterface(const TYPEATTR& type) {
    return type.typekind == TKIND_DISPATCH ||
           (type.typekind == TKIND_INTERFACE && (type.wTypeFlags & TYPEFLAG_FOLEAUTOMATION));
}

// In both registry views, or only in `onlyView` when that is given.
bool WriteInterfaceEntries(RegistryChanges& changes, const TLIBATTR& lib, const TYPEATTR& type,
                           const WCHAR* name, REGSAM onlyView) {
    WCHAR id[GuidTextSize], libraryId[GuidTextSize];
    WCHAR key[RegistryTextSize], proxyKey[RegistryTextSize], proxy32Key[RegistryTextSize],
        libraryKey[RegistryTextSize], version[RegistryTextSize];
    if (StringFromGUID2(type.guid, id, GuidTextSize) == 0 ||
        StringFromGUID2(lib.guid, libraryId, GuidTextSize) == 0 ||
        !FormatText(key, L"Interface\\%ls", id) ||
        !FormatText(proxyKey, L"%ls\\ProxyStubClsid", key) ||
        !FormatText(proxy32Key, L"%ls\\ProxyStubClsid32", key) ||
        !FormatText(libraryKey, L"%ls\\TypeLib", key) ||
        !FormatText(version, L"%x.%x", lib.wMajorVerNum, lib.wMinorVerNum))
        return false;
    const WCHAR* proxy = type.typekind == TKIND_INTERFACE || (type.wTypeFlags & TYPEFLAG_FDUAL)
                             ? TypeLibraryProxy
                             : DispatchProxy;
    for (REGSAM view : InterfaceViews) {
        if (onlyView && view != onlyView) continue;
        if (!changes.Write(key, nullptr, name, view) ||
            !changes.Write(proxyKey, nullptr, proxy, view) ||
            !changes.Write(proxy32Key, nullptr, proxy, view) ||
            !changes.Write(libraryKey, nullptr, libraryId, view) ||
            !changes.Write(libraryKey, L"Version", version, view))
            return false;
    }
    return true;
}

// RegisterTypeLib records the library's path under the locale it declares,
// 0x409. A lookup for another locale falls back to the neutral one (0), never
// to 0x409, so neutral lookups (the dispatch base's LoadRegTypeLib, the
// type-library marshaler) and lookups for any other locale would not find
// it: the path is recorded for the neutral locale too.
bool WriteNeutralLocalePath(RegistryChanges& changes, const TLIBATTR& lib, const WCHAR* modulePath) {
    if (lib.lcid == LOCALE_NEUTRAL) return true;
    WCHAR key[RegistryTextSize];
    return PathKey(lib, LOCALE_NEUTRAL, key) && changes.Write(key, nullptr, modulePath);
}

// The entries of every interface the platform registers for the library.
bool WriteInterfaces(RegistryChanges& changes, ITypeLib* library, const TLIBATTR& lib, REGSAM onlyView = 0) {
    const UINT count = library->GetTypeInfoCount();
    for (UINT i = 0; i < count; ++i) {
        com_ptr<ITypeInfo> info;
        if (FAILED(library->GetTypeInfo(i, info.put()))) return false;
        unique_typeattr type(info.get());
        if (FAILED(info->GetTypeAttr(type.put()))) return false;
        if (!IsRegisteredInterface(*type)) continue;
        unique_bstr typeName;
        if (FAILED(library->GetDocumentation(static_cast<INT>(i), typeName.put(), nullptr, nullptr,
                                             nullptr)))
            return false;
        if (!WriteInterfaceEntries(changes, lib, *type, typeName ? typeName.get() : L"", onlyView))
            return false;
    }
    return true;
}

// Where "\\<n>" begins in a library path that names resource n of a module
// file ("<file>.<extension>\\<n>"); null for a path of a file.
const WCHAR* ResourceSuffix(const WCHAR* libraryPath) {
    const WCHAR* last = wcsrchr(libraryPath, L'\\');
    if (!last || !last[1] || wcsspn(last + 1, L"0123456789") != wcslen(last + 1)) return nullptr;
    const WCHAR* file = last;
    while (file > libraryPath && file[-1] != L'\\') --file;
    return std::wmemchr(file, L'.', static_cast<size_t>(last - file)) ? last : nullptr;
}

// The directory a library's help directory names: the module's, everything
// of its path before its last '\\'.
bool ModuleDirectory(const WCHAR* libraryPath, WCHAR (&directory)[RegistryTextSize]) {
    const WCHAR* suffix = ResourceSuffix(libraryPath);
    int end = suffix ? static_cast<int>(suffix - libraryPath) : static_cast<int>(wcslen(libraryPath));
    while (end > 0 && libraryPath[end - 1] != L'\\') --end;
    return FormatText(directory, L"%.*ls", end > 0 ? end - 1 : 0, libraryPath);
}

// Whether the version's key holds a locale's registration besides FLAGS and
// HELPDIR.
bool OtherLocaleKeyLeft(HKEY root, const WCHAR* versionKey) {
    unique_hkey version;
    if (RegOpenKeyExW(root, versionKey, 0, KEY_READ, version.put()) != ERROR_SUCCESS) return false;
    WCHAR name[RegistryTextSize];
    for (DWORD i = 0;; ++i) {
        DWORD size = RegistryTextSize;
        if (RegEnumKeyExW(version.get(), i, name, &size, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
            return false;
        if (!SameText(name, L"FLAGS") && !SameText(name, L"HELPDIR")) return true;
    }
}

}  // namespace

bool WriteLibraryEntries(RegistryChanges& changes, ITypeLib* library, const WCHAR* libraryPath) {
    unique_tlibattr lib(library);
    if (FAILED(library->GetLibAttr(lib.put()))) return false;

    // The library's description: its help string, or its name without one.
    unique_bstr name;
    unique_bstr description;
    if (FAILED(library->GetDocumentation(-1, name.put(), description.put(), nullptr, nullptr)))
        return false;
    const WCHAR* title = description && *description.get() ? description.get() : name.get();

    // The help directory recorded is the library's own.
    WCHAR versionKey[RegistryTextSize], pathKey[RegistryTextSize], flagsKey[RegistryTextSize],
        helpKey[RegistryTextSize], flags[16], help[RegistryTextSize];
    if (!VersionKey(*lib, versionKey) || !PathKey(*lib, lib->lcid, pathKey) ||
        !FormatText(flagsKey, L"%ls\\FLAGS", versionKey) ||
        !FormatText(helpKey, L"%ls\\HELPDIR", versionKey) ||
        !FormatText(flags, L"%u", static_cast<unsigned>(lib->wLibFlags)) ||
        !ModuleDirectory(libraryPath, help))
        return false;
    if (!changes.Write(versionKey, nullptr, title ? title : L"") ||
        !changes.Write(pathKey, nullptr, libraryPath) ||
        !WriteNeutralLocalePath(changes, *lib, libraryPath) ||
        !changes.Write(flagsKey, nullptr, flags) || !changes.Write(helpKey, nullptr, help))
        return false;

    return WriteInterfaces(changes, library, *lib);
}

void RemoveLibraryEntries(HKEY root, ITypeLib* library) {
    unique_tlibattr lib(library);
    WCHAR libraryId[GuidTextSize], versionKey[RegistryTextSize], libraryKey[RegistryTextSize];
    if (FAILED(library->GetLibAttr(lib.put())) ||
        StringFromGUID2(lib->guid, libraryId, GuidTextSize) == 0 || !VersionKey(*lib, versionKey) ||
        !FormatText(libraryKey, L"TypeLib\\%ls", libraryId))
        return;

    // This system kind's paths, and the locale keys they leave empty (a key
    // with subkeys cannot be deleted).
    for (LCID locale : {lib->lcid, static_cast<LCID>(LOCALE_NEUTRAL)}) {
        WCHAR pathKey[RegistryTextSize], localeKey[RegistryTextSize];
        if (!PathKey(*lib, locale, pathKey) ||
            !FormatText(localeKey, L"%ls\\%lx", versionKey, static_cast<unsigned long>(locale)))
            continue;
        RemoveKeyTree(root, pathKey);
        RegDeleteKeyW(root, localeKey);
    }
    // The module of the other system kind still registered in this scope
    // (a locale key is left beside FLAGS and HELPDIR) shares the rest: the
    // version's key and the interfaces, which name the library. The help
    // directory becomes that module's, as its registration alone wrote it.
    if (OtherLocaleKeyLeft(root, versionKey)) {
        WCHAR otherModule[RegistryTextSize], helpKey[RegistryTextSize], help[RegistryTextSize];
        if (OtherSystemKindPath(root, library, otherModule) && ModuleDirectory(otherModule, help) &&
            FormatText(helpKey, L"%ls\\HELPDIR", versionKey))
            SetText(root, helpKey, help);
        return;
    }

    // Only interfaces that name this library as theirs.
    const UINT count = library->GetTypeInfoCount();
    for (UINT i = 0; i < count; ++i) {
        com_ptr<ITypeInfo> info;
        if (FAILED(library->GetTypeInfo(i, info.put()))) continue;
        unique_typeattr type(info.get());
        WCHAR id[GuidTextSize], key[RegistryTextSize], ownerKey[RegistryTextSize];
        if (FAILED(info->GetTypeAttr(type.put())) || !IsRegisteredInterface(*type) ||
            StringFromGUID2(type->guid, id, GuidTextSize) == 0 ||
            !FormatText(key, L"Interface\\%ls", id) || !FormatText(ownerKey, L"%ls\\TypeLib", key))
            continue;
        for (REGSAM view : InterfaceViews) {
            WCHAR owner[GuidTextSize];
            if (ReadText(root, ownerKey, view, owner, GuidTextSize) && SameText(owner, libraryId))
                RemoveKeyTree(root, key, view);
        }
    }

    RemoveKeyTree(root, versionKey);
    // The library's key goes with its last version.
    RegDeleteKeyW(root, libraryKey);
}

bool OtherSystemKindPath(HKEY root, ITypeLib* library, WCHAR (&path)[RegistryTextSize]) {
    unique_tlibattr lib(library);
    if (!library || FAILED(library->GetLibAttr(lib.put()))) return false;
    TLIBATTR other = *lib;
    other.syskind = lib->syskind == SYS_WIN64 ? SYS_WIN32 : SYS_WIN64;
    WCHAR key[RegistryTextSize];
    return PathKey(other, other.lcid, key) && ReadText(root, key, 0, path, RegistryTextSize);
}

HRESULT RegisterLibraryAt(RegistryChanges& changes, RegistrationScope scope, ITypeLib* library,
                          const WCHAR* libraryPath) {
    if (scope == RegistrationScope::User)
        return WriteLibraryEntries(changes, library, libraryPath) ? S_OK : SELFREG_E_TYPELIB;
    // The platform's call takes text it does not change as non-constant. It
    // makes the help directory of a module's path itself; for a resource of
    // the module it is given the module's directory.
    WCHAR help[RegistryTextSize];
    const bool resource = ResourceSuffix(libraryPath) && ModuleDirectory(libraryPath, help);
    RETURN_IF_FAILED(RegisterTypeLib(library, const_cast<WCHAR*>(libraryPath), resource ? help : nullptr));
    unique_tlibattr lib(library);
    return SUCCEEDED(library->GetLibAttr(lib.put())) &&
                   WriteNeutralLocalePath(changes, *lib, libraryPath)
               ? S_OK
               : SELFREG_E_TYPELIB;
}

void UnregisterLibraryAt(HKEY root, RegistrationScope scope, ITypeLib* library) {
    if (scope == RegistrationScope::User) {
        RemoveLibraryEntries(root, library);
        return;
    }
    unique_tlibattr lib(library);
    if (FAILED(library->GetLibAttr(lib.put()))) return;
    // The neutral locale's record first: the platform keeps the library's
    // keys while another locale's record is left.
    if (lib->lcid != LOCALE_NEUTRAL)
        UnRegisterTypeLib(lib->guid, lib->wMajorVerNum, lib->wMinorVerNum, LOCALE_NEUTRAL, lib->syskind);
    UnRegisterTypeLib(lib->guid, lib->wMajorVerNum, lib->wMinorVerNum, lib->lcid, lib->syskind);
    // The platform's removal takes the interface entries with it although
    // the module of the other system kind is still registered (a locale key
    // of the version is left): they go back, the same for both modules, in
    // the registry view of that module, where its clients look.
    WCHAR versionKey[RegistryTextSize];
    if (!VersionKey(*lib, versionKey) || !OtherLocaleKeyLeft(root, versionKey)) return;
    std::unique_ptr<RegistryChanges> changes(new RegistryChanges(root));
    if (changes)
        WriteInterfaces(*changes, library, *lib, lib->syskind == SYS_WIN64 ? KEY_WOW64_32KEY : KEY_WOW64_64KEY);
}
