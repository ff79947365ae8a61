// Self-registration. Every text written to the registry is either fixed, taken
// from the static ObjectTable, or the module's own path: nothing from outside.
#include "server/registration.h"

#include <cwchar>
#include <memory>

#include <olectl.h>

#include "object/module.h"
#include "platform/raii.h"
#include "platform/result.h"
#include "server/class_entries.h"
#include "server/object_table.h"
#include "server/registration_library.h"

using platform::com_ptr;
using platform::unique_hkey;

namespace {

constexpr DWORD ModulePathSize = MAX_PATH;  // 260, the size the platform loads modules by

// The type libraries the module carries, registered and removed together:
// resource 1 (PlexumObject, the classes' library), recorded under the
// module's path, and resource 2 (PlexumArrays), under "<module path>\2".
constexpr int ModuleLibraries = 2;

bool LibraryPath(const WCHAR* modulePath, int resource, WCHAR (&path)[RegistryTextSize]) {
    return resource == 1 ? FormatText(path, L"%ls", modulePath)
                         : FormatText(path, L"%ls\\%d", modulePath, resource);
}

// Loads a library of the module without registering it. Null when it
// cannot be loaded.
com_ptr<ITypeLib> LoadLibraryOf(const WCHAR* modulePath, int resource, WCHAR (&path)[RegistryTextSize]) {
    com_ptr<ITypeLib> library;
    if (!LibraryPath(modulePath, resource, path) ||
        FAILED(LoadTypeLibEx(path, REGKIND_NONE, library.put())))
        library.reset();
    return library;
}

// The classes key of a scope. The machine's is the predefined root and is
// not held; the user's is opened (made, on a profile that has none yet).
class ClassesKey {
public:
    HRESULT Open(RegistrationScope scope) {
        if (scope == RegistrationScope::Machine) {
            root_ = HKEY_CLASSES_ROOT;
            return S_OK;
        }
        const LONG opened = RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\Classes", 0, nullptr, 0,
                                            KEY_READ | KEY_WRITE, nullptr, held_.put(), nullptr);
        if (opened != ERROR_SUCCESS) return HRESULT_FROM_WIN32(opened);
        root_ = held_.get();
        return S_OK;
    }
    HKEY get() const { return root_; }

private:
    unique_hkey held_;
    HKEY root_ = nullptr;
};

HRESULT CheckModulePath(const WCHAR* modulePath) {
    if (!modulePath || !*modulePath) return E_INVALIDARG;
    if (wcslen(modulePath) >= ModulePathSize) return HRESULT_FROM_WIN32(ERROR_FILENAME_EXCED_RANGE);
    return S_OK;
}

// The in-process server key of the class in a registry view (0: the
// process's own) of the scope of `root` (the machine's classes, or the
// user's), opened through the scope's Software\Classes key so that the view
// applies; its path into `path` when given.
bool ReadServer(HKEY root, const ClassEntries& entries, REGSAM view, WCHAR* path = nullptr) {
    WCHAR keyName[RegistryTextSize];
    const HKEY scope = root == HKEY_CLASSES_ROOT ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER;
    if (!FormatText(keyName, L"Software\\Classes\\%ls\\InprocServer32", entries.ClassKey()))
        return false;
    if (path) return ReadText(scope, keyName, view, path, RegistryTextSize);
    unique_hkey key;
    return RegOpenKeyExW(scope, keyName, 0, KEY_READ | view, key.put()) == ERROR_SUCCESS;
}

constexpr REGSAM OtherView = sizeof(void*) == 8 ? KEY_WOW64_32KEY : KEY_WOW64_64KEY;

// Whether the class is also registered for a 16-bit in-process server (an
// "InprocServer" key below its class key): then the class key is that
// server's too, and only our own server entry, "InprocServer32", is ours to
// replace or remove; the rest of the key and the ProgIDs stay with it.
bool HasSixteenBitServer(HKEY root, const ClassEntries& entries) {
    WCHAR keyName[RegistryTextSize];
    unique_hkey key;
    return FormatText(keyName, L"%ls\\InprocServer", entries.ClassKey()) &&
           RegOpenKeyExW(root, keyName, 0, KEY_READ, key.put()) == ERROR_SUCCESS;
}

bool RemoveOwnServer(HKEY root, const ClassEntries& entries) {
    WCHAR keyName[RegistryTextSize];
    return FormatText(keyName, L"%ls\\InprocServer32", entries.ClassKey()) && RemoveKeyTree(root, keyName);
}

// Every entry of the table, in order; false at the first one not written.
// The class key is written anew: what an earlier registration or anybody
// else left in it goes first, but for a 16-bit server's class, where only
// the in-process server entry is replaced.
bool WriteClass(RegistryChanges& changes, const ClassEntries& entries) {
    if (HasSixteenBitServer(changes.root(), entries))
        RemoveOwnServer(changes.root(), entries);
    else
        RemoveKeyTree(changes.root(), entries.ClassKey());
    for (int i = 0; i < ClassEntries::Count; ++i) {
        const ClassEntries::Entry entry = entries[i];
        if (!changes.Write(entry.key, entry.valueName, entry.data)) return false;
    }
    return true;
}

// Nothing of a class whose key is not there is ours. The ProgIDs are shared
// by both registry views: they stay while the module of the other bitness
// serves the class in this scope, and a missing version-independent one
// keeps the versioned one. Where both views show one class key (the user's
// classes under Wine, the one view of a 32-bit system), the key is the other
// module's too while that is registered here (its type library entry names
// it): the key stays, naming that module. A class also registered for a
// 16-bit server loses only its in-process server entry.
void RemoveClass(HKEY root, const ClassEntries& entries, ITypeLib* library) {
    WCHAR own[RegistryTextSize], other[RegistryTextSize], otherModule[RegistryTextSize];
    const bool oneKey = ReadServer(root, entries, 0, own) && ReadServer(root, entries, OtherView, other) &&
                        SameText(own, other);
    if (oneKey && OtherSystemKindPath(root, library, otherModule)) {
        WCHAR serverKey[RegistryTextSize];
        if (FormatText(serverKey, L"%ls\\InprocServer32", entries.ClassKey()))
            SetText(root, serverKey, otherModule);
        return;
    }
    if (HasSixteenBitServer(root, entries)) {
        RemoveOwnServer(root, entries);
        return;
    }
    if (!RemoveKeyTree(root, entries.ClassKey()) || ReadServer(root, entries, OtherView)) return;
    if (RemoveKeyTree(root, entries.ProgId())) RemoveKeyTree(root, entries.VersionedProgId());
}

// After a failed registration: the ProgIDs of an earlier registration name
// a class key that this registration removed, and unregistration (which
// goes by the class key) would never find them again. They go too, so that
// the class is left wholly unregistered; ProgIDs of other classes stay.
void RemoveOrphanedProgIds(HKEY root, const ClassEntries& entries) {
    unique_hkey existing;
    if (RegOpenKeyExW(root, entries.ClassKey(), 0, KEY_READ, existing.put()) == ERROR_SUCCESS) return;
    for (const WCHAR* progId : {entries.ProgId(), entries.VersionedProgId()}) {
        WCHAR clsidKey[RegistryTextSize], classId[RegistryTextSize];
        if (FormatText(clsidKey, L"%ls\\CLSID", progId) &&
            ReadText(root, clsidKey, 0, classId, RegistryTextSize) && SameText(classId, entries.ClassId()))
            RemoveKeyTree(root, progId);
    }
}

bool WriteClasses(RegistryChanges& changes, const WCHAR* modulePath) {
    for (const AutomationObjectInfo* const* record = ObjectTable; *record; ++record) {
        const ClassEntries entries(**record, ServerLibraryName, *ServerLibraryId, modulePath);
        if (!entries.ok() || !WriteClass(changes, entries)) return false;
    }
    return true;
}

// Every class's entries (library: this module's, or null when it could not
// be loaded), or after a failed registration only the ProgIDs it orphaned.
void RemoveClasses(HKEY root, ITypeLib* library, bool orphanedProgIdsOnly) {
    for (const AutomationObjectInfo* const* record = ObjectTable; *record; ++record) {
        const ClassEntries entries(**record, ServerLibraryName, *ServerLibraryId, L"");
        if (!entries.ok()) continue;
        if (orphanedProgIdsOnly)
            RemoveOrphanedProgIds(root, entries);
        else
            RemoveClass(root, entries, library);
    }
}

}  // namespace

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

HRESULT RegisterServerAt(const WCHAR* modulePath, RegistrationScope scope) {
    // Without a usable path nothing is written: a class registered with no
    // path or a cut one would point the runtime at the wrong file.
    RETURN_IF_FAILED(CheckModulePath(modulePath));
    com_ptr<ITypeLib> libraries[ModuleLibraries];
    WCHAR paths[ModuleLibraries][RegistryTextSize];
    for (int k = 0; k < ModuleLibraries; ++k) {
        if (!LibraryPath(modulePath, k + 1, paths[k])) return E_INVALIDARG;
        RETURN_IF_FAILED(LoadTypeLibEx(paths[k], REGKIND_NONE, libraries[k].put()));
    }

    ClassesKey classes;
    RETURN_IF_FAILED(classes.Open(scope));
    std::unique_ptr<RegistryChanges> changes(new RegistryChanges(classes.get()));
    if (!changes) return E_OUTOFMEMORY;

    // An installer must not be told the class is registered when it is not,
    // nor find a part of the class left behind.
    if (!WriteClasses(*changes, modulePath)) {
        changes->Undo();
        RemoveClasses(classes.get(), nullptr, true);
        return SELFREG_E_CLASS;
    }
    for (int k = 0; k < ModuleLibraries; ++k) {
        const HRESULT registered = RegisterLibraryAt(*changes, scope, libraries[k].get(), paths[k]);
        if (SUCCEEDED(registered)) continue;
        // The platform's call may have written part of a library's
        // entries, which its own removal does not find without the
        // library's key; the per-user entries are among the changes.
        if (scope == RegistrationScope::Machine) {
            for (int done = 0; done <= k; ++done) {
                UnregisterLibraryAt(classes.get(), scope, libraries[done].get());
                RemoveLibraryEntries(classes.get(), libraries[done].get());
            }
        }
        changes->Undo();
        RemoveClasses(classes.get(), nullptr, true);
        return registered;
    }
    return S_OK;
}

HRESULT UnregisterServerAt(const WCHAR* modulePath, RegistrationScope scope) {
    ClassesKey classes;
    if (FAILED(classes.Open(scope))) return S_OK;
    const bool usable = SUCCEEDED(CheckModulePath(modulePath));
    com_ptr<ITypeLib> libraries[ModuleLibraries];
    WCHAR path[RegistryTextSize];
    // REGKIND_NONE: loading must not register a library again.
    for (int k = 0; usable && k < ModuleLibraries; ++k) libraries[k] = LoadLibraryOf(modulePath, k + 1, path);
    RemoveClasses(classes.get(), libraries[0].get(), false);
    for (const com_ptr<ITypeLib>& library : libraries)
        if (library) UnregisterLibraryAt(classes.get(), scope, library.get());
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
    // "user" in any letter case: the only command line DllInstall knows.
    if (!commandLine || !SameText(commandLine, L"user")) return E_INVALIDARG;
    WCHAR path[ModulePathSize];
    if (install) {
        RETURN_IF_FAILED(ServerModulePath(path));
        return RegisterServerAt(path, RegistrationScope::User);
    }
    if (FAILED(ServerModulePath(path))) path[0] = L'\0';
    return UnregisterServerAt(path, RegistrationScope::User);
}
