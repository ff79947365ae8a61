// Registry writing with a record of what was changed.
#include "server/registration_keys.h"

#include <cstdarg>
#include <cstring>
#include <cwchar>

#include "platform/raii.h"

using platform::unique_hkey;

namespace {

constexpr REGSAM EntryAccess = KEY_READ | KEY_WRITE;

// Neither call deletes a key that still has subkeys, so callers have to remove those first; Undo
// gets this from its order, RemoveKeyTree by emptying the key.
LONG DeleteKey(HKEY parent, const WCHAR* name, REGSAM view) {
    return view ? RegDeleteKeyExW(parent, name, view, 0) : RegDeleteKeyW(parent, name);
}

}  // namespace

// A buffer of 320 holds at most 319 characters and the zero; a negative result and one that
// reaches the size both count as not fitting.
bool FormatText(WCHAR* buffer, size_t size, const WCHAR* format, ...) {
    va_list args;
    va_start(args, format);
    const int written = vswprintf(buffer, size, format, args);
    va_end(args);
    return written >= 0 && static_cast<size_t>(written) < size;
}

// Only the saved contents are freed. Destroying the object without calling Undo leaves the
// registry as written, which is how a successful registration keeps its entries.
RegistryChanges::~RegistryChanges() {
    for (int i = 0; i < count_; ++i) ServerFree(changes_[i].data);
}

// Fills the next free slot but does not count it; the caller raises count_ once the record is
// complete, so an abandoned one is simply overwritten later. The path is copied by length because
// Write passes just the leading part of a longer path.
RegistryChanges::Change* RegistryChanges::Next(Kind kind, const WCHAR* path, int pathLength,
                                               REGSAM view) {
    if (count_ == MaxChanges || pathLength >= RegistryTextSize) return nullptr;
    Change& change = changes_[count_];
    change = Change{};
    change.kind = kind;
    change.view = view;
    std::memcpy(change.path, path, pathLength * sizeof(WCHAR));
    change.path[pathLength] = L'\0';
    return &change;
}

bool RegistryChanges::RememberValue(HKEY key, const WCHAR* path, const WCHAR* valueName,
                                    REGSAM view) {
    // The record holds 31 characters and a zero; a longer name is refused before anything is
    // changed.
    if (valueName && wcslen(valueName) >= 32) return false;
    Change* change = Next(Kind::ChangedValue, path, static_cast<int>(wcslen(path)), view);
    if (!change) return false;
    if (valueName) wcscpy(change->valueName, valueName);
    DWORD size = 0;
    DWORD type = REG_NONE;
    // The first query asks only for type and size, so that a buffer of the right size can be
    // allocated for the second.
    const LONG found = RegQueryValueExW(key, valueName, nullptr, &type, nullptr, &size);
    // The value did not exist: hadValue stays false from the cleared record, and Undo will delete
    // the value instead of restoring it.
    if (found == ERROR_FILE_NOT_FOUND) {
        ++count_;
        return true;
    }
    if (found != ERROR_SUCCESS) return false;
    BYTE* data = size ? static_cast<BYTE*>(ServerAllocate(size)) : nullptr;
    if (size && !data) return false;
    if (RegQueryValueExW(key, valueName, nullptr, &type, data, &size) != ERROR_SUCCESS) {
        ServerFree(data);
        return false;
    }
    change->hadValue = true;
    change->type = type;
    change->data = data;
    change->size = size;
    ++count_;
    return true;
}

bool RegistryChanges::Write(const WCHAR* path, const WCHAR* valueName, const WCHAR* text,
                            REGSAM view) {
    // One level at a time, so that each key this call creates is known.
    unique_hkey key;
    HKEY parent = root_;
    const size_t pathLength = wcslen(path);
    if (pathLength == 0 || pathLength >= static_cast<size_t>(RegistryTextSize)) return false;
    // For "A\B" (length 3) the first pass takes characters 0 to 1 and opens or creates "A", the
    // second takes 2 to 3 for "B" below it, and start becomes 4, which ends the loop.
    for (size_t start = 0; start <= pathLength;) {
        size_t next = start;
        while (next < pathLength && path[next] != L'\\') ++next;
        WCHAR name[RegistryTextSize];
        std::memcpy(name, path + start, (next - start) * sizeof(WCHAR));
        name[next - start] = L'\0';
        // Room for the record is made sure of before the key is created.
        if (count_ == MaxChanges) return false;
        unique_hkey child;
        DWORD disposition = 0;
        if (RegCreateKeyExW(parent, name, 0, nullptr, 0, EntryAccess | view, nullptr, child.put(),
                            &disposition) != ERROR_SUCCESS)
            return false;
        if (disposition == REG_CREATED_NEW_KEY) {
            // Next cannot answer null here: a free slot was checked above, and next is at most
            // pathLength, which is below RegistryTextSize.
            Next(Kind::CreatedKey, path, static_cast<int>(next), view);
            ++count_;
        }
        // The move closes the handle of the level above, which was needed until its child was
        // open.
        key = std::move(child);
        parent = key.get();
        start = next + 1;
    }
    if (!text) return true;
    // A key that was there may hold a value this registration replaces.
    const bool created = count_ > 0 && changes_[count_ - 1].kind == Kind::CreatedKey &&
                         wcscmp(changes_[count_ - 1].path, path) == 0 &&
                         changes_[count_ - 1].view == view;
    // A key whose creation is the latest record needs no value record, since Undo deletes the key
    // with its values. Otherwise the old contents must be saved before they are overwritten, and
    // nothing is written if that fails.
    if (!created && !RememberValue(key.get(), path, valueName, view)) return false;
    return RegSetValueExW(key.get(), valueName, 0, REG_SZ, reinterpret_cast<const BYTE*>(text),
                          static_cast<DWORD>((wcslen(text) + 1) * sizeof(WCHAR))) == ERROR_SUCCESS;
}

// Newest first is required: after creating "A" and then "A\B", "A" can be deleted only once "A\B"
// is gone. Failures are passed over, so one entry that cannot be restored does not stop the rest.
void RegistryChanges::Undo() {
    for (; count_ > 0; --count_) {
        Change& change = changes_[count_ - 1];
        if (change.kind == Kind::CreatedKey) {
            // Its subkeys were created later and are gone already; a key
            // somebody else has filled meanwhile stays.
            DeleteKey(root_, change.path, change.view);
        } else {
            unique_hkey key;
            if (RegOpenKeyExW(root_, change.path, 0, KEY_SET_VALUE | change.view, key.put()) !=
                ERROR_SUCCESS)
                continue;
            // An empty recorded name stands for the default value, which the registry calls take
            // as null.
            const WCHAR* name = change.valueName[0] ? change.valueName : nullptr;
            if (change.hadValue)
                RegSetValueExW(key.get(), name, 0, change.type, change.data, change.size);
            else
                RegDeleteValueW(key.get(), name);
        }
        ServerFree(change.data);
        change.data = nullptr;
    }
}

bool ReadText(HKEY root, const WCHAR* path, REGSAM view, WCHAR* text, DWORD size) {
    unique_hkey key;
    // The registry counts bytes: 320 characters are 640. A text that needs more, or a value of
    // another type, makes the read fail.
    DWORD bytes = size * sizeof(WCHAR);
    return RegOpenKeyExW(root, path, 0, KEY_READ | view, key.put()) == ERROR_SUCCESS &&
           RegGetValueW(key.get(), nullptr, nullptr, RRF_RT_REG_SZ, nullptr, text, &bytes) ==
               ERROR_SUCCESS;
}

bool SetText(HKEY root, const WCHAR* path, const WCHAR* text) {
    unique_hkey key;
    return RegOpenKeyExW(root, path, 0, KEY_SET_VALUE, key.put()) == ERROR_SUCCESS &&
           RegSetValueExW(key.get(), nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(text),
                          static_cast<DWORD>((wcslen(text) + 1) * sizeof(WCHAR))) == ERROR_SUCCESS;
}

// RegDeleteTreeW with no subkey name empties the key but leaves the key itself, so a separate
// delete follows once the handle is closed. Its result can be ignored: if a subkey survives, that
// last delete fails and the answer is false.
bool RemoveKeyTree(HKEY root, const WCHAR* path, REGSAM view) {
    {
        unique_hkey key;
        if (RegOpenKeyExW(root, path, 0, KEY_ALL_ACCESS | view, key.put()) != ERROR_SUCCESS)
            return false;
        // Below a handle of the right view, the subkeys are that view's.
        RegDeleteTreeW(key.get(), nullptr);
    }
    return DeleteKey(root, path, view) == ERROR_SUCCESS;
}
