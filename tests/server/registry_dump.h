// Reading the registry for the server's tests: a key's default text, and a
// dump of whole trees for before/after comparisons. Paths are below
// HKEY_CLASSES_ROOT unless a Root names another classes key or registry view.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include "platform/automation.h"
#include "platform/raii.h"

namespace server_tests {

using platform::unique_hkey;

// A classes key and the registry view to read it in (0: the program's own).
struct Root {
    HKEY key = HKEY_CLASSES_ROOT;
    REGSAM view = 0;
};

inline unique_hkey OpenKey(const Root& root, const std::wstring& path, REGSAM access = KEY_READ) {
    unique_hkey key;
    if (RegOpenKeyExW(root.key, path.c_str(), 0, access | root.view, key.put()) != ERROR_SUCCESS)
        key.reset();
    return key;
}

// ASCII text (key paths, fixed values) as wide text.
inline std::wstring Wide(const std::string& text) {
    std::wstring wide;
    for (char c : text) wide += static_cast<wchar_t>(static_cast<unsigned char>(c));
    return wide;
}

// UTF-8, so that a dump of any text compares and prints whole.
inline std::string Utf8(const wchar_t* text, size_t length) {
    if (length == 0) return {};
    const int size = WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), nullptr, 0,
                                         nullptr, nullptr);
    std::string out(size, '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), &out[0], size, nullptr, nullptr);
    return out;
}
inline std::string Utf8(const std::wstring& text) { return Utf8(text.data(), text.size()); }

inline bool KeyExists(const std::string& path, const Root& root = {}) {
    return static_cast<bool>(OpenKey(root, Wide(path)));
}

// One value of a key: its type, its stored size in bytes and its text.
struct WideValue {
    bool present = false;
    DWORD type = REG_NONE;
    DWORD size = 0;
    std::wstring text;
};

inline WideValue ReadValueW(const std::wstring& path, const wchar_t* name = nullptr,
                                const Root& root = {}) {
    WideValue value;
    const unique_hkey key = OpenKey(root, path);
    if (!key) return value;
    wchar_t data[1024] = {};
    DWORD size = sizeof(data) - sizeof(wchar_t);
    if (RegQueryValueExW(key.get(), name, nullptr, &value.type, reinterpret_cast<BYTE*>(data), &size) ==
        ERROR_SUCCESS) {
        value.present = true;
        value.size = size;
        value.text.assign(data, wcsnlen(data, size / sizeof(wchar_t)));
    }
    return value;
}

inline std::vector<std::string> SubkeyNames(HKEY key) {
    std::vector<std::string> names;
    for (DWORD i = 0;; ++i) {
        wchar_t name[MAX_PATH];
        DWORD size = MAX_PATH;
        if (RegEnumKeyExW(key, i, name, &size, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
        names.push_back(Utf8(name, size));
    }
    std::sort(names.begin(), names.end());
    return names;
}

inline std::vector<std::string> Subkeys(const std::string& path, const Root& root = {}) {
    const unique_hkey key = OpenKey(root, Wide(path));
    return key ? SubkeyNames(key.get()) : std::vector<std::string>{};
}

inline DWORD ValueCount(const std::string& path, const Root& root = {}) {
    const unique_hkey key = OpenKey(root, Wide(path));
    DWORD values = 0;
    if (key)
        RegQueryInfoKeyW(key.get(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &values,
                         nullptr, nullptr, nullptr, nullptr);
    return values;
}

// Every value with its type, stored size and bytes (texts as UTF-8), then
// every subkey, sorted: equal dumps mean equal registry contents.
inline void DumpKey(HKEY key, const std::string& path, REGSAM view, std::string& out) {
    out += "[" + path + "]\n";
    std::vector<std::string> values;
    for (DWORD i = 0;; ++i) {
        wchar_t name[MAX_PATH];
        DWORD nameSize = MAX_PATH;
        BYTE data[2048];
        DWORD dataSize = sizeof(data);
        DWORD type = 0;
        if (RegEnumValueW(key, i, name, &nameSize, nullptr, &type, data, &dataSize) != ERROR_SUCCESS) break;
        std::string line = (nameSize ? Utf8(name, nameSize) : std::string("@")) + " type " +
                           std::to_string(type) + " size " + std::to_string(dataSize) + " = ";
        if (type == REG_SZ)
            line += Utf8(reinterpret_cast<const wchar_t*>(data), wcsnlen(reinterpret_cast<const wchar_t*>(data),
                                                                         dataSize / sizeof(wchar_t)));
        else
            line.append(reinterpret_cast<const char*>(data), dataSize);
        values.push_back(line);
    }
    std::sort(values.begin(), values.end());
    for (const std::string& v : values) out += "  " + v + "\n";
    for (const std::string& name : SubkeyNames(key)) {
        unique_hkey sub;
        std::wstring wide;
        const int size = MultiByteToWideChar(CP_UTF8, 0, name.c_str(), -1, nullptr, 0);
        wide.resize(size > 0 ? size - 1 : 0);
        if (size > 1) MultiByteToWideChar(CP_UTF8, 0, name.c_str(), -1, &wide[0], size);
        if (RegOpenKeyExW(key, wide.c_str(), 0, KEY_READ | view, sub.put()) != ERROR_SUCCESS) {
            out += "[" + path + "\\" + name + "] unreadable\n";
            continue;
        }
        DumpKey(sub.get(), path + "\\" + name, view, out);
    }
}

// The whole tree below each path, "missing" for a key that is not there.
inline std::string Dump(const std::vector<std::string>& paths, const Root& root = {}) {
    std::string out;
    for (const std::string& path : paths) {
        const unique_hkey key = OpenKey(root, Wide(path));
        if (!key) {
            out += "[" + path + "] missing\n";
            continue;
        }
        DumpKey(key.get(), path, root.view, out);
    }
    return out;
}

// Creates a key, with a default text when given.
inline bool MakeKey(const std::string& path, const char* text = nullptr, DWORD options = 0,
                    const Root& root = {}) {
    unique_hkey key;
    if (RegCreateKeyExW(root.key, Wide(path).c_str(), 0, nullptr, options, KEY_ALL_ACCESS | root.view,
                        nullptr, key.put(), nullptr) != ERROR_SUCCESS)
        return false;
    if (!text) return true;
    const std::wstring wide = Wide(text);
    return RegSetValueExW(key.get(), nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(wide.c_str()),
                          static_cast<DWORD>((wide.size() + 1) * sizeof(wchar_t))) == ERROR_SUCCESS;
}

// Removes a test's own key tree, whatever is in it.
inline void RemoveTree(const std::string& path, const Root& root = {}) {
    const std::wstring wide = Wide(path);
    {
        const unique_hkey key = OpenKey(root, wide, KEY_ALL_ACCESS);
        if (!key) return;
        for (const std::string& name : SubkeyNames(key.get())) RemoveTree(path + "\\" + name, root);
    }
    if (root.view)
        RegDeleteKeyExW(root.key, wide.c_str(), root.view, 0);
    else
        RegDeleteKeyW(root.key, wide.c_str());
}

// The ANSI view of a value, as the registry tests compare the fixed texts.
struct RegistryValue {
    bool present = false;
    DWORD type = REG_NONE;
    DWORD size = 0;  // in characters with the zero, as the ANSI functions count
    std::string text;
};

inline RegistryValue ReadValue(const std::string& path, const char* name = nullptr, const Root& root = {}) {
    RegistryValue value;
    const unique_hkey key = OpenKey(root, Wide(path));
    if (!key) return value;
    char data[1024] = {};
    DWORD size = sizeof(data) - 1;
    if (RegQueryValueExA(key.get(), name, nullptr, &value.type, reinterpret_cast<BYTE*>(data), &size) ==
        ERROR_SUCCESS) {
        value.present = true;
        value.size = size;
        value.text.assign(data, strnlen(data, size));
    }
    return value;
}

}  // namespace server_tests
