// Self-registration. Every text written to the registry is either fixed, taken
// from the static ObjectTable, or this module's own path: nothing from outside.
#include "server/registration.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include <olectl.h>

#include "platform/result.h"
#include "server/module.h"
#include "server/object_table.h"

ModuleFileNameFunction RegistrationModuleFileName = GetModuleFileNameA;

namespace {

constexpr DWORD ModulePathSize = MAX_PATH;  // 260, the size the platform loads modules by
constexpr REGSAM EntryAccess = KEY_READ | KEY_WRITE;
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

// The module's full path. A path that does not fit is refused, not cut:
// registering a cut path would point the class at a file that is not there.
HRESULT ModulePath(char (&path)[ModulePathSize]) {
    SetLastError(ERROR_SUCCESS);
    const DWORD length = RegistrationModuleFileName(ServerModule, path, ModulePathSize);
    if (length >= ModulePathSize) {
        path[0] = '\0';
        return HRESULT_FROM_WIN32(ERROR_FILENAME_EXCED_RANGE);
    }
    if (length == 0) {
        path[0] = '\0';
        const DWORD error = GetLastError();
        return error != ERROR_SUCCESS ? HRESULT_FROM_WIN32(error) : E_FAIL;
    }
    path[length] = '\0';
    return S_OK;
}

bool WidePath(const char* path, WCHAR (&wide)[ModulePathSize]) {
    return MultiByteToWideChar(CP_ACP, 0, path, -1, wide, ModulePathSize) != 0;
}

// Creates (or opens) `keyName` below `parent` and, when `text` is given, sets
// the value `valueName` (null: the default value) to it.
bool WriteEntry(HKEY parent, const char* keyName, const char* valueName, const char* text,
                REGSAM access = EntryAccess) {
    HKEY key = nullptr;
    if (RegCreateKeyExA(parent, keyName, 0, const_cast<char*>(""), 0, access, nullptr, &key,
                        nullptr) != ERROR_SUCCESS)
        return false;
    LONG result = ERROR_SUCCESS;
    if (text) {
        // The stored size counts the terminating zero.
        result = RegSetValueExA(key, valueName, 0, REG_SZ, reinterpret_cast<const BYTE*>(text),
                                static_cast<DWORD>(std::strlen(text) + 1));
    }
    RegCloseKey(key);
    return result == ERROR_SUCCESS;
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
        } else {
            text_[baseLength_] = '\0';
        }
    }
    // The help directory, or null when no help file was found.
    const char* Directory() const { return found_ ? text_ : nullptr; }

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
};

HRESULT RegisterLibrary(const char* path, const char* helpDirectory) {
    WCHAR widePath[ModulePathSize];
    if (!WidePath(path, widePath)) return HRESULT_FROM_WIN32(GetLastError());
    ITypeLib* library = nullptr;
    RETURN_IF_FAILED(LoadTypeLib(widePath, &library));

    WCHAR* wideHelp = nullptr;
    if (helpDirectory) {
        const int length = MultiByteToWideChar(CP_ACP, 0, helpDirectory, -1, nullptr, 0);
        if (length > 0) {
            wideHelp = static_cast<WCHAR*>(CoTaskMemAlloc(length * sizeof(WCHAR)));
            if (wideHelp && MultiByteToWideChar(CP_ACP, 0, helpDirectory, -1, wideHelp, length) == 0) {
                CoTaskMemFree(wideHelp);
                wideHelp = nullptr;
            }
        }
    }
    const HRESULT hr = RegisterTypeLib(library, widePath, wideHelp);
    CoTaskMemFree(wideHelp);
    library->Release();
    return hr;
}

void UnregisterLibrary() {
    char path[ModulePathSize];
    WCHAR widePath[ModulePathSize];
    if (FAILED(ModulePath(path)) || !WidePath(path, widePath)) return;
    ITypeLib* library = nullptr;
    // REGKIND_NONE: loading must not register the library again.
    if (FAILED(LoadTypeLibEx(widePath, REGKIND_NONE, &library))) return;
    TLIBATTR* attributes = nullptr;
    if (SUCCEEDED(library->GetLibAttr(&attributes))) {
        UnRegisterTypeLib(*ServerLibraryId, attributes->wMajorVerNum, attributes->wMinorVerNum,
                          attributes->lcid, attributes->syskind);
        library->ReleaseTLibAttr(attributes);
    }
    library->Release();
}

// Whether the module of the other bitness still serves the class: its class
// key lives in the other registry view, while the ProgIDs are shared by both
// views. (On a 32-bit system there is one view, where the class is gone.)
bool ServedInTheOtherView(const CLSID* clsid) {
    char classText[GuidTextSize];
    char keyName[TextSize];
    if (!clsid || GuidToText(*clsid, classText) == 0 ||
        !Format(keyName, TextSize, "Software\\Classes\\CLSID\\%s\\InprocServer32", classText))
        return false;
    const REGSAM otherView = sizeof(void*) == 8 ? KEY_WOW64_32KEY : KEY_WOW64_64KEY;
    const HKEY roots[] = {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER};
    for (HKEY root : roots) {
        HKEY key = nullptr;
        if (RegOpenKeyExA(root, keyName, 0, KEY_READ | otherView, &key) == ERROR_SUCCESS) {
            RegCloseKey(key);
            return true;
        }
    }
    return false;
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
    HKEY key = nullptr;
    if (RegOpenKeyExA(parent, name, 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS) return false;
    for (;;) {
        // Always index 0: each removal moves the next subkey to the front.
        char subkey[ModulePathSize];
        DWORD subkeySize = ModulePathSize;
        if (RegEnumKeyExA(key, 0, subkey, &subkeySize, nullptr, nullptr, nullptr, nullptr) !=
            ERROR_SUCCESS)
            break;
        if (!DeleteKeyTree(key, subkey)) break;
    }
    RegCloseKey(key);
    return RegDeleteKeyA(parent, name) == ERROR_SUCCESS;
}

bool UnregisterPlainObject(const CLSID* clsid, bool* wholeClassRemoved) {
    if (wholeClassRemoved) *wholeClassRemoved = true;
    char classText[GuidTextSize];
    if (!clsid || GuidToText(*clsid, classText) == 0) return false;

    HKEY classes = nullptr;
    if (RegOpenKeyExA(HKEY_CLASSES_ROOT, "CLSID", 0, KEY_ALL_ACCESS, &classes) != ERROR_SUCCESS)
        return false;

    // A 16-bit in-process server shares the class key: then only our 32-bit
    // entry goes and the rest of the key stays.
    char target[TextSize];
    char probe[TextSize];
    bool removed = false;
    if (Format(probe, TextSize, "%s\\InprocServer", classText)) {
        HKEY server16 = nullptr;
        if (RegOpenKeyExA(classes, probe, 0, KEY_ALL_ACCESS, &server16) == ERROR_SUCCESS) {
            RegCloseKey(server16);
            if (wholeClassRemoved) *wholeClassRemoved = false;
            removed = Format(target, TextSize, "%s\\InprocServer32", classText) &&
                      DeleteKeyTree(classes, target);
        } else {
            removed = DeleteKeyTree(classes, classText);
        }
    }
    RegCloseKey(classes);
    return removed;
}

bool RegisterPlainObject(const char* objectName, const CLSID* clsid) {
    UnregisterPlainObject(clsid);

    ObjectTexts texts;
    char serverKey[TextSize];
    char path[ModulePathSize];
    if (!MakeObjectTexts(objectName, clsid, texts) ||
        !Format(serverKey, TextSize, "%s\\InprocServer32", texts.classKey) ||
        FAILED(ModulePath(path)))
        return false;
    return WriteEntry(HKEY_CLASSES_ROOT, texts.classKey, nullptr, texts.description) &&
           WriteEntry(HKEY_CLASSES_ROOT, serverKey, nullptr, path) &&
           WriteEntry(HKEY_CLASSES_ROOT, serverKey, "ThreadingModel", "Apartment");
}

bool RegisterAutomationObject(const char* libraryName, const char* objectName, LONG majorVersion,
                              const GUID* libraryId, const CLSID* clsid) {
    if (!RegisterPlainObject(objectName, clsid)) return false;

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
        const char* parent;  // below HKEY_CLASSES_ROOT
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
    for (const Entry& entry : entries) {
        char keyName[TextSize * 2];
        const bool named = entry.key ? Format(keyName, sizeof(keyName), "%s\\%s", entry.parent, entry.key)
                                     : Format(keyName, sizeof(keyName), "%s", entry.parent);
        if (!named || !WriteEntry(HKEY_CLASSES_ROOT, keyName, nullptr, entry.text)) return false;
    }
    return true;
}

bool RegisterControlObject(const char* libraryName, const char* objectName, LONG majorVersion,
                           LONG minorVersion, const GUID* libraryId, const CLSID* clsid,
                           LONG miscStatus, WORD toolboxBitmap) {
    if (!RegisterAutomationObject(libraryName, objectName, majorVersion, libraryId, clsid))
        return false;

    ObjectTexts texts;
    char path[ModulePathSize];
    char status[TextSize];
    char bitmap[TextSize];
    char version[TextSize];
    if (!MakeObjectTexts(objectName, clsid, texts) || FAILED(ModulePath(path)) ||
        !Format(status, TextSize, "%d", static_cast<int>(miscStatus)) ||
        !Format(bitmap, TextSize, "%s, %d", path, static_cast<int>(toolboxBitmap)) ||
        !Format(version, TextSize, "%ld.%ld", static_cast<long>(majorVersion),
                static_cast<long>(minorVersion)))
        return false;

    HKEY classKey = nullptr;
    if (RegOpenKeyExA(HKEY_CLASSES_ROOT, texts.classKey, 0, KEY_ALL_ACCESS, &classKey) !=
        ERROR_SUCCESS)
        return false;
    const bool written = WriteEntry(classKey, "Control", nullptr, nullptr, KEY_ALL_ACCESS) &&
                         WriteEntry(classKey, "MiscStatus", nullptr, "0", KEY_ALL_ACCESS) &&
                         WriteEntry(classKey, "MiscStatus\\1", nullptr, status, KEY_ALL_ACCESS) &&
                         WriteEntry(classKey, "ToolboxBitmap32", nullptr, bitmap, KEY_ALL_ACCESS) &&
                         WriteEntry(classKey, "Version", nullptr, version, KEY_ALL_ACCESS);
    RegCloseKey(classKey);
    return written;
}

bool UnregisterAutomationObject(const char* libraryName, const char* objectName, LONG majorVersion,
                                const CLSID* clsid) {
    bool wholeClassRemoved = true;
    if (!UnregisterPlainObject(clsid, &wholeClassRemoved)) return false;
    // A 16-bit server, or the module of the other bitness, still uses the
    // class: its ProgIDs stay.
    if (!wholeClassRemoved || ServedInTheOtherView(clsid)) return true;

    ProgIds ids;
    if (!MakeProgIds(libraryName, objectName, majorVersion, ids)) return false;
    if (!DeleteKeyTree(HKEY_CLASSES_ROOT, ids.independent)) return false;
    return DeleteKeyTree(HKEY_CLASSES_ROOT, ids.versioned);
}

HRESULT RegisterServerObjects() {
    // Without our own full path nothing is written: a class registered with
    // no path or a cut one would point the runtime at the wrong file.
    char path[ModulePathSize];
    RETURN_IF_FAILED(ModulePath(path));

    HelpSearch help;
    bool allWritten = true;
    for (const ObjectTableEntry* entry = ObjectTable; entry->kind != ObjectTableEnd; ++entry) {
        const AutomationObjectInfo* info = entry->info;
        if (!info || !info->clsid) continue;
        help.Look(info->helpFile);
        switch (entry->kind) {
        case ObjectKindPlain:
        case ObjectKindPlainOther:
            allWritten &= RegisterPlainObject(info->objectName, info->clsid);
            break;
        case ObjectKindAutomation:
            allWritten &= RegisterAutomationObject(ServerLibraryName, info->objectName,
                                                   info->majorVersion, ServerLibraryId, info->clsid);
            break;
        case ObjectKindControl: {
            const auto* control = reinterpret_cast<const ControlObjectInfo*>(info);
            allWritten &= RegisterControlObject(ServerLibraryName, info->objectName,
                                                info->majorVersion, info->minorVersion,
                                                ServerLibraryId, info->clsid, control->miscStatus,
                                                control->toolboxBitmap);
            break;
        }
        default:
            break;
        }
        // The walk goes on after an object that failed: each object keeps
        // what was written for it, and the failure is reported at the end.
    }

    if (ServerLibraryId) RETURN_IF_FAILED(RegisterLibrary(path, help.Directory()));
    // An installer must not be told the class is registered when it is not.
    return allWritten ? S_OK : SELFREG_E_CLASS;
}

HRESULT UnregisterServerObjects() {
    for (const ObjectTableEntry* entry = ObjectTable; entry->kind != ObjectTableEnd; ++entry) {
        const AutomationObjectInfo* info = entry->info;
        if (!info || !info->clsid) continue;
        switch (entry->kind) {
        case ObjectKindPlain:
        case ObjectKindPlainOther:
            UnregisterPlainObject(info->clsid);
            break;
        case ObjectKindAutomation:
        case ObjectKindControl:
            UnregisterAutomationObject(ServerLibraryName, info->objectName, info->majorVersion,
                                       info->clsid);
            break;
        default:
            break;
        }
    }
    if (ServerLibraryId) UnregisterLibrary();
    // Nothing to remove, or no right to remove it, is not a failure of
    // unregistration.
    return S_OK;
}
