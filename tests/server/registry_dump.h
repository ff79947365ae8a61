// Reading the registry under HKEY_CLASSES_ROOT for the server's tests: a key's
// default text, and a dump of whole trees for before/after comparisons.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include "platform/automation.h"

namespace server_tests {

inline bool KeyExists(const std::string& path) {
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
    RegCloseKey(key);
    return true;
}

// One value of a key: its type, its stored size and its text.
struct RegistryValue {
    bool present = false;
    DWORD type = REG_NONE;
    DWORD size = 0;
    std::string text;
};

inline RegistryValue ReadValue(const std::string& path, const char* name = nullptr) {
    RegistryValue value;
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return value;
    char data[1024] = {};
    DWORD size = sizeof(data) - 1;
    if (RegQueryValueExA(key, name, nullptr, &value.type, reinterpret_cast<BYTE*>(data), &size) ==
        ERROR_SUCCESS) {
        value.present = true;
        value.size = size;
        value.text.assign(data, strnlen(data, size));
    }
    RegCloseKey(key);
    return value;
}

inline std::vector<std::string> SubkeyNames(HKEY key) {
    std::vector<std::string> names;
    for (DWORD i = 0;; ++i) {
        char name[MAX_PATH];
        DWORD size = MAX_PATH;
        if (RegEnumKeyExA(key, i, name, &size, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
        names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
}

inline std::vector<std::string> Subkeys(const std::string& path) {
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return {};
    std::vector<std::string> names = SubkeyNames(key);
    RegCloseKey(key);
    return names;
}

inline DWORD ValueCount(const std::string& path) {
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return 0;
    DWORD values = 0;
    RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &values, nullptr,
                     nullptr, nullptr, nullptr);
    RegCloseKey(key);
    return values;
}

inline void DumpKey(HKEY key, const std::string& path, std::string& out) {
    out += "[" + path + "]\n";
    std::vector<std::string> values;
    for (DWORD i = 0;; ++i) {
        char name[MAX_PATH];
        DWORD nameSize = MAX_PATH;
        BYTE data[2048];
        DWORD dataSize = sizeof(data);
        DWORD type = 0;
        if (RegEnumValueA(key, i, name, &nameSize, nullptr, &type, data, &dataSize) != ERROR_SUCCESS) break;
        std::string line = std::string(nameSize ? name : "@") + " type " + std::to_string(type) + " size " +
                           std::to_string(dataSize) + " = ";
        line.append(reinterpret_cast<const char*>(data), dataSize);
        values.push_back(line);
    }
    std::sort(values.begin(), values.end());
    for (const std::string& v : values) out += "  " + v + "\n";
    for (const std::string& name : SubkeyNames(key)) {
        HKEY sub = nullptr;
        if (RegOpenKeyExA(key, name.c_str(), 0, KEY_READ, &sub) != ERROR_SUCCESS) {
            out += "[" + path + "\\" + name + "] unreadable\n";
            continue;
        }
        DumpKey(sub, path + "\\" + name, out);
        RegCloseKey(sub);
    }
}

// The whole tree below each path, "missing" for a key that is not there.
inline std::string Dump(const std::vector<std::string>& paths) {
    std::string out;
    for (const std::string& path : paths) {
        HKEY key = nullptr;
        if (RegOpenKeyExA(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) {
            out += "[" + path + "] missing\n";
            continue;
        }
        DumpKey(key, path, out);
        RegCloseKey(key);
    }
    return out;
}

// Creates a key below HKEY_CLASSES_ROOT, with a default text when given.
inline bool MakeKey(const std::string& path, const char* text = nullptr, DWORD options = 0) {
    HKEY key = nullptr;
    if (RegCreateKeyExA(HKEY_CLASSES_ROOT, path.c_str(), 0, nullptr, options, KEY_ALL_ACCESS, nullptr,
                        &key, nullptr) != ERROR_SUCCESS)
        return false;
    LONG result = ERROR_SUCCESS;
    if (text)
        result = RegSetValueExA(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(text),
                                static_cast<DWORD>(strlen(text) + 1));
    RegCloseKey(key);
    return result == ERROR_SUCCESS;
}

// Removes a test's own key tree, whatever is in it.
inline void RemoveTree(const std::string& path) {
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS) return;
    for (const std::string& name : SubkeyNames(key)) RemoveTree(path + "\\" + name);
    RegCloseKey(key);
    RegDeleteKeyA(HKEY_CLASSES_ROOT, path.c_str());
}

}  // namespace server_tests
