// Self-registration. Every text written to the registry is either fixed, taken
// from the static ObjectTable, or the module's own path: nothing from outside.
#include "server/registration.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>

#include <olectl.h>

#include "object/module.h"
#include "platform/raii.h"
#include "platform/result.h"
#include "server/object_table.h"

using platform::com_ptr;
using platform::unique_hkey;

namespace {

constexpr DWORD ModulePathSize = MAX_PATH;  // 260, the size the platform loads modules by
// Large enough for any key name or value built here from the table's texts.
constexpr size_t TextSize = 300;

// Bounded formatting: false rather than a cut text.
bool Format(char* buffer, size_t size, const char* format, ...) {
    va_list args;
    va_start(args, format);
    const int written = std::vsnprintf(buffer, size, format, args);
    va_end(args);
    return written >= 0 && static_cast<size_t>(written) < size;
}

// The texts an object's entries are made of.
struct ObjectTexts {
    char classText[GuidTextSize];
    char classKey[TextSize];        // CLSID\{...}
    char description[TextSize];     // "<objectName> Object"
};

bool MakeObjectTexts(const char* objectName, const CLSID* clsid, ObjectTexts& texts) {
    return clsid && objectName && GuidToText(*clsid, texts.classText) != 0 &&
           Format(texts.classKey, TextSize, "CLSID\\%s", texts.classText) &&
           Format(texts.description, TextSize, "%s Object", objectName);
}

struct ProgIds {
    char independent[TextSize];     // "<library>.<object>"
    char versioned[TextSize];       // "<library>.<object>.<major>"
};

bool MakeProgIds(const char* libraryName, const char* objectName, LONG majorVersion, ProgIds& ids) {
    return libraryName && objectName &&
           Format(ids.independent, TextSize, "%s.%s", libraryName, objectName) &&
           Format(ids.versioned, TextSize, "%s.%s.%ld", libraryName, objectName,
                  static_cast<long>(majorVersion));
}

// Writes `text` (ANSI, or none) as the default value of `parent`\`key` (key
// null: parent itself).
bool WriteTableEntry(RegistryChanges& changes, const char* parent, const char* key,
                     const char* text) {
    WideText path(parent);
    if (key) path.Add("\\").Add(key);
    if (!path.ok()) return false;
    if (!text) return changes.Write(path.get(), nullptr, nullptr);
    const WideText value(text);
    return value.ok() && changes.Write(path.get(), nullptr, value.get());
}

// Looks for the objects' help files in the Windows help directory; the first
// one found decides the help directory the type library is registered with.
class HelpSearch {
public:
    void Look(const char* helpFile) {
        if (found_ || !helpFile || !*helpFile) return;
        if (baseLength_ < 0) Prepare();
        if (baseLength_ == 0) return;
        text_[baseLength_] = '\0';
        if (std::strlen(helpFile) >= sizeof(text_) - baseLength_) return;
        std::strcat(text_, helpFile);
        OFSTRUCT unused{};
        if (OpenFile(text_, &unused, OF_EXIST) != HFILE_ERROR) {
            found_ = true;
            text_[baseLength_ - 1] = '\0';  // the directory, without the last '\'
            wide_ = WideText(text_);
        } else {
            text_[baseLength_] = '\0';
        }
    }
    // The help directory, or null when no help file was found.
    const WCHAR* Directory() const { return found_ && wide_.ok() ? wide_.get() : nullptr; }

private:
    void Prepare() {
        baseLength_ = 0;
        const int length = HelpDirectory(text_, static_cast<int>(sizeof(text_)));
        if (length <= 0 || length + 1 >= static_cast<int>(sizeof(text_))) return;
        text_[length] = '\\';
        text_[length + 1] = '\0';
        baseLength_ = length + 1;
    }

    char text_[ModulePathSize] = {};
    int baseLength_ = -1;  // length of "<dir>\HELP\"; -1 not yet built, 0 unusable
    bool found_ = false;
    WideText wide_;
};

// The classes key of a scope. The machine's is the predefined root and is
// not held; the user's is opened (made, on a profile that has none yet).
HRESULT OpenClassesKey(RegistrationScope scope, unique_hkey& held, HKEY& root) {
    if (scope == RegistrationScope::Machine) {
        root = HKEY_CLASSES_ROOT;
        return S_OK;
    }
    const LONG opened = RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\Classes", 0, nullptr, 0,
                                        KEY_READ | KEY_WRITE, nullptr, held.put(), nullptr);
    if (opened != ERROR_SUCCESS) return HRESULT_FROM_WIN32(opened);
    root = held.get();
    return S_OK;
}

HRESULT CheckModulePath(const WCHAR* modulePath) {
    if (!modulePath || !*modulePath) return E_INVALIDARG;
    if (wcslen(modulePath) >= ModulePathSize) return HRESULT_FROM_WIN32(ERROR_FILENAME_EXCED_RANGE);
    return S_OK;
}

// "user" in any letter case: the only command line DllInstall knows.
bool IsUserCommandLine(const WCHAR* commandLine) {
    if (!commandLine) return false;
    const char word[] = "user";
    for (size_t i = 0; i < sizeof(word); ++i) {
        WCHAR c = commandLine[i];
        if (c >= L'A' && c <= L'Z') c = static_cast<WCHAR>(c - L'A' + L'a');
        if (c != static_cast<WCHAR>(word[i])) return false;
    }
    return true;
}

// Every object of the table, by kind; false at the first one not written.
bool RegisterObjects(RegistryChanges& changes, const WCHAR* modulePath, HelpSearch& help) {
    for (const ObjectTableEntry* entry = ObjectTable; entry->kind != ObjectTableEnd; ++entry) {
        const AutomationObjectInfo* info = entry->info;
        if (!info || !info->clsid) continue;
        help.Look(info->helpFile);
        bool written = true;
        switch (entry->kind) {
        case ObjectKindPlain:
        case ObjectKindPlainOther:
            written = RegisterPlainObject(changes, modulePath, info->objectName, info->clsid);
            break;
        case ObjectKindAutomation:
            written = RegisterAutomationObject(changes, modulePath, ServerLibraryName,
                                               info->objectName, info->majorVersion,
                                               ServerLibraryId, info->clsid);
            break;
        case ObjectKindControl: {
            const auto* control = reinterpret_cast<const ControlObjectInfo*>(info);
            written = RegisterControlObject(changes, modulePath, ServerLibraryName,
                                            info->objectName, info->majorVersion,
                                            info->minorVersion, ServerLibraryId, info->clsid,
                                            control->miscStatus, control->toolboxBitmap);
            break;
        }
        default:
            break;
        }
        if (!written) return false;
    }
    return true;
}

// After a failed registration: the ProgIDs of an earlier registration name
// a class key that this registration removed, and unregistration (which
// goes by the class key) would never find them again. They go too, so that
// the class is left wholly unregistered; ProgIDs of other classes stay.
void RemoveOrphanedProgIds(HKEY root) {
    for (const ObjectTableEntry* entry = ObjectTable; entry->kind != ObjectTableEnd; ++entry) {
        const AutomationObjectInfo* info = entry->info;
        if (!info || !info->clsid ||
            (entry->kind != ObjectKindAutomation && entry->kind != ObjectKindControl))
            continue;
        ObjectTexts texts;
        ProgIds ids;
        if (!MakeObjectTexts(info->objectName, info->clsid, texts) ||
            !MakeProgIds(ServerLibraryName, info->objectName, info->majorVersion, ids))
            continue;
        const WideText classKey(texts.classKey);
        const WideText classText(texts.classText);
        unique_hkey existing;
        if (!classKey.ok() || !classText.ok() ||
            RegOpenKeyExW(root, classKey.get(), 0, KEY_READ, existing.put()) == ERROR_SUCCESS)
            continue;
        for (const char* progId : {ids.independent, ids.versioned}) {
            WideText name(progId);
            WideText clsidKey(progId);
            clsidKey.Add("\\CLSID");
            unique_hkey key;
            if (!name.ok() || !clsidKey.ok() ||
                RegOpenKeyExW(root, clsidKey.get(), 0, KEY_READ, key.put()) != ERROR_SUCCESS)
                continue;
            WCHAR text[GuidTextSize + 1] = {};
            DWORD size = GuidTextSize * sizeof(WCHAR);
            DWORD type = REG_NONE;
            const bool ours = RegQueryValueExW(key.get(), nullptr, nullptr, &type,
                                               reinterpret_cast<BYTE*>(text), &size) == ERROR_SUCCESS &&
                              type == REG_SZ && _wcsicmp(text, classText.get()) == 0;
            key.reset();
            if (ours) DeleteKeyTreeW(root, name.get());
        }
    }
}

// Whether the module of the other bitness still serves the class in the
// scope of `root` (the machine's classes, or the user's): its class key lives
// in the other registry view, while the ProgIDs are shared by both views. (On
// a 32-bit system there is one view, where the class is gone.)
bool ServedInTheOtherView(HKEY root, const CLSID* clsid) {
    char classText[GuidTextSize];
    char keyName[TextSize];
    if (!clsid || GuidToText(*clsid, classText) == 0 ||
        !Format(keyName, TextSize, "Software\\Classes\\CLSID\\%s\\InprocServer32", classText))
        return false;
    const REGSAM otherView = sizeof(void*) == 8 ? KEY_WOW64_32KEY : KEY_WOW64_64KEY;
    const HKEY scope = root == HKEY_CLASSES_ROOT ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER;
    unique_hkey key;
    return RegOpenKeyExA(scope, keyName, 0, KEY_READ | otherView, key.put()) == ERROR_SUCCESS;
}

}  // namespace

int GuidToText(const GUID& guid, char* buffer) {
    const bool written =
        Format(buffer, GuidTextSize, "{%08lX-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
               static_cast<unsigned long>(guid.Data1), guid.Data2, guid.Data3, guid.Data4[0],
               guid.Data4[1], guid.Data4[2], guid.Data4[3], guid.Data4[4], guid.Data4[5],
               guid.Data4[6], guid.Data4[7]);
    return written ? static_cast<int>(std::strlen(buffer)) : 0;
}

int HelpDirectory(char* buffer, int size) {
    if (size <= 0) return 0;
    const UINT length = GetWindowsDirectoryA(buffer, static_cast<UINT>(size));
    const int total = static_cast<int>(length) + 5;
    // GetWindowsDirectoryA answers the size it needs when the buffer is too
    // small and then holds no directory to append to.
    if (length < static_cast<UINT>(size) && total < size) std::strcpy(buffer + length, "\\HELP");
    return total;
}

bool DeleteKeyTree(HKEY parent, const char* name) {
    const WideText wide(name);
    return wide.ok() && DeleteKeyTreeW(parent, wide.get());
}

HRESULT ServerModulePath(WCHAR (&path)[MAX_PATH]) {
    SetLastError(ERROR_SUCCESS);
    const DWORD length = GetModuleFileNameW(ServerModule, path, ModulePathSize);
    if (length >= ModulePathSize) {
        path[0] = L'\0';
        return HRESULT_FROM_WIN32(ERROR_FILENAME_EXCED_RANGE);
    }
    if (length == 0) {
        path[0] = L'\0';
        const DWORD error = GetLastError();
        return error != ERROR_SUCCESS ? HRESULT_FROM_WIN32(error) : E_FAIL;
    }
    path[length] = L'\0';
    return S_OK;
}

bool UnregisterPlainObject(HKEY root, const CLSID* clsid, bool* wholeClassRemoved) {
    if (wholeClassRemoved) *wholeClassRemoved = true;
    char classText[GuidTextSize];
    if (!clsid || GuidToText(*clsid, classText) == 0) return false;

    unique_hkey classes;
    if (RegOpenKeyExW(root, L"CLSID", 0, KEY_ALL_ACCESS, classes.put()) != ERROR_SUCCESS)
        return false;

    // A 16-bit in-process server shares the class key: then only our 32-bit
    // entry goes and the rest of the key stays.
    const WideText classKey(classText);
    WideText probe(classText);
    probe.Add("\\InprocServer");
    if (!classKey.ok() || !probe.ok()) return false;
    unique_hkey server16;
    if (RegOpenKeyExW(classes.get(), probe.get(), 0, KEY_READ, server16.put()) == ERROR_SUCCESS) {
        if (wholeClassRemoved) *wholeClassRemoved = false;
        WideText target(classText);
        target.Add("\\InprocServer32");
        return target.ok() && DeleteKeyTreeW(classes.get(), target.get());
    }
    return DeleteKeyTreeW(classes.get(), classKey.get());
}

bool RegisterPlainObject(RegistryChanges& changes, const WCHAR* modulePath, const char* objectName,
                         const CLSID* clsid) {
    UnregisterPlainObject(changes.root(), clsid);

    ObjectTexts texts;
    if (!modulePath || !MakeObjectTexts(objectName, clsid, texts)) return false;
    WideText serverKey(texts.classKey);
    serverKey.Add("\\InprocServer32");
    const WideText apartment("Apartment");
    return serverKey.ok() && WriteTableEntry(changes, texts.classKey, nullptr, texts.description) &&
           changes.Write(serverKey.get(), nullptr, modulePath) &&
           changes.Write(serverKey.get(), L"ThreadingModel", apartment.get());
}

bool RegisterAutomationObject(RegistryChanges& changes, const WCHAR* modulePath,
                              const char* libraryName, const char* objectName, LONG majorVersion,
                              const GUID* libraryId, const CLSID* clsid) {
    if (!RegisterPlainObject(changes, modulePath, objectName, clsid)) return false;

    ObjectTexts texts;
    ProgIds ids;
    char libraryText[GuidTextSize];
    if (!libraryId || !MakeObjectTexts(objectName, clsid, texts) ||
        !MakeProgIds(libraryName, objectName, majorVersion, ids) ||
        GuidToText(*libraryId, libraryText) == 0)
        return false;

    // Each key is created and its value set before the next; the first
    // failure stops the step.
    struct Entry {
        const char* parent;  // below the classes key
        const char* key;     // below parent, or null for parent itself
        const char* text;    // default value; null: the key is left empty
    };
    const Entry entries[] = {
        {ids.independent, nullptr, texts.description},
        {ids.independent, "CLSID", texts.classText},
        {ids.independent, "CurVer", ids.versioned},
        {ids.versioned, nullptr, texts.description},
        {ids.versioned, "CLSID", texts.classText},
        {texts.classKey, "Control", nullptr},
        {texts.classKey, "VersionIndependentProgID", ids.independent},
        {texts.classKey, "ProgID", ids.versioned},
        {texts.classKey, "TypeLib", libraryText},
    };
    for (const Entry& entry : entries)
        if (!WriteTableEntry(changes, entry.parent, entry.key, entry.text)) return false;
    return true;
}

bool RegisterControlObject(RegistryChanges& changes, const WCHAR* modulePath,
                           const char* libraryName, const char* objectName, LONG majorVersion,
                           LONG minorVersion, const GUID* libraryId, const CLSID* clsid,
                           LONG miscStatus, WORD toolboxBitmap) {
    if (!RegisterAutomationObject(changes, modulePath, libraryName, objectName, majorVersion,
                                  libraryId, clsid))
        return false;

    ObjectTexts texts;
    char status[TextSize];
    char version[TextSize];
    if (!MakeObjectTexts(objectName, clsid, texts) ||
        !Format(status, TextSize, "%d", static_cast<int>(miscStatus)) ||
        !Format(version, TextSize, "%ld.%ld", static_cast<long>(majorVersion),
                static_cast<long>(minorVersion)))
        return false;
    WideText bitmap;
    bitmap.Add(modulePath).Add(", ").AddDecimal(toolboxBitmap);
    WideText bitmapKey(texts.classKey);
    bitmapKey.Add("\\ToolboxBitmap32");
    return bitmap.ok() && bitmapKey.ok() &&
           WriteTableEntry(changes, texts.classKey, "Control", nullptr) &&
           WriteTableEntry(changes, texts.classKey, "MiscStatus", "0") &&
           WriteTableEntry(changes, texts.classKey, "MiscStatus\\1", status) &&
           changes.Write(bitmapKey.get(), nullptr, bitmap.get()) &&
           WriteTableEntry(changes, texts.classKey, "Version", version);
}

bool UnregisterAutomationObject(HKEY root, const char* libraryName, const char* objectName,
                                LONG majorVersion, const CLSID* clsid) {
    bool wholeClassRemoved = true;
    if (!UnregisterPlainObject(root, clsid, &wholeClassRemoved)) return false;
    // A 16-bit server, or the module of the other bitness registered in the
    // same scope, still uses the class: its ProgIDs stay.
    if (!wholeClassRemoved || ServedInTheOtherView(root, clsid)) return true;

    ProgIds ids;
    if (!MakeProgIds(libraryName, objectName, majorVersion, ids)) return false;
    const WideText independent(ids.independent);
    const WideText versioned(ids.versioned);
    if (!independent.ok() || !versioned.ok()) return false;
    if (!DeleteKeyTreeW(root, independent.get())) return false;
    return DeleteKeyTreeW(root, versioned.get());
}

HRESULT RegisterServerAt(const WCHAR* modulePath, RegistrationScope scope) {
    // Without a usable path nothing is written: a class registered with no
    // path or a cut one would point the runtime at the wrong file.
    RETURN_IF_FAILED(CheckModulePath(modulePath));
    com_ptr<ITypeLib> library;
    if (ServerLibraryId) RETURN_IF_FAILED(LoadTypeLibEx(modulePath, REGKIND_NONE, library.put()));

    unique_hkey heldRoot;
    HKEY root = nullptr;
    RETURN_IF_FAILED(OpenClassesKey(scope, heldRoot, root));
    std::unique_ptr<RegistryChanges> changes(new RegistryChanges(root));
    if (!changes) return E_OUTOFMEMORY;

    HelpSearch help;
    // An installer must not be told the class is registered when it is not,
    // nor find a part of the class left behind.
    if (!RegisterObjects(*changes, modulePath, help)) {
        changes->Undo();
        RemoveOrphanedProgIds(root);
        return SELFREG_E_CLASS;
    }
    if (library) {
        const HRESULT registered =
            RegisterLibraryAt(*changes, scope, library.get(), modulePath, help.Directory());
        if (FAILED(registered)) {
            // The platform's call may have written part of the library's
            // entries, which its own removal does not find without the
            // library's key; the per-user entries are among the changes.
            if (scope == RegistrationScope::Machine) {
                UnregisterLibraryAt(root, scope, library.get());
                RemoveLibraryEntries(root, library.get());
            }
            changes->Undo();
            RemoveOrphanedProgIds(root);
            return registered;
        }
    }
    return S_OK;
}

HRESULT UnregisterServerAt(const WCHAR* modulePath, RegistrationScope scope) {
    unique_hkey heldRoot;
    HKEY root = nullptr;
    if (FAILED(OpenClassesKey(scope, heldRoot, root))) return S_OK;
    for (const ObjectTableEntry* entry = ObjectTable; entry->kind != ObjectTableEnd; ++entry) {
        const AutomationObjectInfo* info = entry->info;
        if (!info || !info->clsid) continue;
        switch (entry->kind) {
        case ObjectKindPlain:
        case ObjectKindPlainOther:
            UnregisterPlainObject(root, info->clsid);
            break;
        case ObjectKindAutomation:
        case ObjectKindControl:
            UnregisterAutomationObject(root, ServerLibraryName, info->objectName,
                                       info->majorVersion, info->clsid);
            break;
        default:
            break;
        }
    }
    com_ptr<ITypeLib> library;
    // REGKIND_NONE: loading must not register the library again.
    if (ServerLibraryId && SUCCEEDED(CheckModulePath(modulePath)) &&
        SUCCEEDED(LoadTypeLibEx(modulePath, REGKIND_NONE, library.put())))
        UnregisterLibraryAt(root, scope, library.get());
    // Nothing to remove, or no right to remove it, is not a failure of
    // unregistration.
    return S_OK;
}

HRESULT RegisterServerObjects() {
    WCHAR path[ModulePathSize];
    RETURN_IF_FAILED(ServerModulePath(path));
    return RegisterServerAt(path, RegistrationScope::Machine);
}

HRESULT UnregisterServerObjects() {
    WCHAR path[ModulePathSize];
    if (FAILED(ServerModulePath(path))) path[0] = L'\0';
    return UnregisterServerAt(path, RegistrationScope::Machine);
}

HRESULT InstallServerObjects(BOOL install, const WCHAR* commandLine) {
    if (!IsUserCommandLine(commandLine)) return E_INVALIDARG;
    WCHAR path[ModulePathSize];
    if (install) {
        RETURN_IF_FAILED(ServerModulePath(path));
        return RegisterServerAt(path, RegistrationScope::User);
    }
    if (FAILED(ServerModulePath(path))) path[0] = L'\0';
    return UnregisterServerAt(path, RegistrationScope::User);
}
