// The registry writing of self-registration: texts of bounded size, and a
// writer that remembers every change it makes below one classes key, so
// that a registration that fails can take back what it wrote.
#pragma once

#include "object/module.h"
#include "platform/automation.h"

// Room for any key name or value built by registration: a module path of at
// most MAX_PATH characters with a few words around it.
constexpr int RegistryTextSize = 320;

// Formats into a buffer of `size` characters; false, rather than a cut
// text, when the result does not fit.
bool FormatText(WCHAR* buffer, size_t size, const WCHAR* format, ...);
template <size_t N, class... Args>
bool FormatText(WCHAR (&buffer)[N], const WCHAR* format, Args... args) {
    return FormatText(buffer, N, format, args...);
}

// Writes keys and REG_SZ values below a classes key (not owned) and records
// each change: a key it created, or a value it set in a key that was already
// there together with that value's earlier contents. Undo takes the changes
// back, newest first. Allocated from the module's heap (new answers null).
class RegistryChanges : public ServerAllocated {
public:
    explicit RegistryChanges(HKEY root) : root_(root) {}
    ~RegistryChanges();
    RegistryChanges(const RegistryChanges&) = delete;
    RegistryChanges& operator=(const RegistryChanges&) = delete;

    HKEY root() const { return root_; }

    // Creates the key `path` below the root, with every missing key on the
    // way, and when `text` is given sets the value `valueName` (null: the
    // default value) to it; the stored size counts the terminating zero.
    // `view` is 0 (the process's own registry view) or KEY_WOW64_32KEY /
    // KEY_WOW64_64KEY. False when any step fails; the steps before it stay
    // recorded.
    bool Write(const WCHAR* path, const WCHAR* valueName, const WCHAR* text, REGSAM view = 0);

    // Restores every value changed in keys that were there before and
    // deletes every key created, newest change first.
    void Undo();

private:
    enum class Kind { CreatedKey, ChangedValue };
    struct Change {
        Kind kind;
        REGSAM view;
        WCHAR path[RegistryTextSize];
        WCHAR valueName[32];       // empty: the default value
        bool hadValue;             // ChangedValue: whether the value existed
        DWORD type;
        BYTE* data;                // the earlier contents, from the module's heap
        DWORD size;
    };
    static constexpr int MaxChanges = 64;

    Change* Next(Kind kind, const WCHAR* path, int pathLength, REGSAM view);
    bool RememberValue(HKEY key, const WCHAR* path, const WCHAR* valueName, REGSAM view);

    HKEY root_;
    Change changes_[MaxChanges];
    int count_ = 0;
};

// The default value of the key `path` below `root` in the given registry
// view, when it is a REG_SZ text that fits in `size` characters.
bool ReadText(HKEY root, const WCHAR* path, REGSAM view, WCHAR* text, DWORD size);
// Sets the default value of the existing key `path` below `root` to `text`
// (REG_SZ); this is no change RegistryChanges could take back.
bool SetText(HKEY root, const WCHAR* path, const WCHAR* text);
// Whether two texts are the same but for letter case (identifiers).
inline bool SameText(const WCHAR* a, const WCHAR* b) {
    return CompareStringOrdinal(a, -1, b, -1, TRUE) == CSTR_EQUAL;
}

// Removes the key `path` below `root` in the given registry view (0: the
// process's own) with every subkey and value. True when the key itself was
// deleted.
bool RemoveKeyTree(HKEY root, const WCHAR* path, REGSAM view = 0);
