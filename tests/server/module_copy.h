// A copy of the built module at a path of the test's choosing, with the
// directories it needed; all removed again when the copy goes.
#pragma once

#include <string>
#include <vector>

#include "platform/automation.h"
#include "server/built_module.h"
#include "server/registry_dump.h"

namespace server_tests {

class ModuleCopy {
public:
    explicit ModuleCopy(const std::wstring& path) : path_(path) {
        for (size_t at = path.find(L'\\', 3); at != std::wstring::npos; at = path.find(L'\\', at + 1)) {
            const std::wstring directory = path.substr(0, at);
            if (CreateDirectoryW(directory.c_str(), nullptr)) directories_.push_back(directory);
        }
        copied_ = CopyFileW(Wide(BuiltModulePath()).c_str(), path.c_str(), FALSE) != 0;
    }
    ~ModuleCopy() {
        DeleteFileW(path_.c_str());
        for (const std::wstring& file : files_) DeleteFileW(file.c_str());
        for (auto it = directories_.rbegin(); it != directories_.rend(); ++it) RemoveDirectoryW(it->c_str());
    }
    ModuleCopy(const ModuleCopy&) = delete;
    ModuleCopy& operator=(const ModuleCopy&) = delete;

    bool copied() const { return copied_; }
    const std::wstring& path() const { return path_; }
    std::wstring directory() const { return path_.substr(0, path_.rfind(L'\\')); }

    // A file beside the module (UTF-8 text), removed with the copy.
    bool AddFile(const std::wstring& name, const std::string& text) {
        const std::wstring file = directory() + L"\\" + name;
        const HANDLE handle = CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                          FILE_ATTRIBUTE_NORMAL, nullptr);
        if (handle == INVALID_HANDLE_VALUE) return false;
        files_.push_back(file);
        DWORD written = 0;
        const BOOL ok = WriteFile(handle, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
        CloseHandle(handle);
        return ok && written == text.size();
    }

private:
    std::wstring path_;
    std::vector<std::wstring> directories_;
    std::vector<std::wstring> files_;
    bool copied_ = false;
};

}  // namespace server_tests
