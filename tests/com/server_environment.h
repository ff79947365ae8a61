// Test programs that link the server's code into themselves start it as
// DllMain would, with their own module, which carries the same type library
// resource as Plexum32.dll.
#pragma once

#include <gtest/gtest.h>

#include "object/module.h"
#include "object/plexum.h"
#include "platform/raii.h"
#include "server/object_table.h"

namespace com_testing {

using platform::com_ptr;

class ServerEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
        ASSERT_TRUE(ServerProcessAttach(GetModuleHandleW(nullptr)));
    }
    void TearDown() override {
        ReleaseTypeInfo();
        ServerProcessDetach();
        CoUninitialize();
    }
};

inline ::testing::Environment* const serverEnvironment =
    ::testing::AddGlobalTestEnvironment(new ServerEnvironment);

// A new Plexum through its IPlexum face; the create function's reference is
// handed on.
inline com_ptr<IPlexum> NewPlexum() {
    com_ptr<IUnknown> unknown = com_ptr<IUnknown>::attach(CreatePlexum(nullptr));
    com_ptr<IPlexum> plexum;
    if (unknown) unknown->QueryInterface(IID_IPlexum, plexum.put_void());
    return plexum;
}

// While it lives, the server allocates from a small heap that cannot grow,
// filled up first: every allocation of the server's own fails.
class ExhaustedServerHeap {
public:
    ExhaustedServerHeap() : processHeap(ServerHeap), small(HeapCreate(0, 0, 64 * 1024)) {
        if (!small) return;
        ServerHeap = small;
        while (ServerAllocate(256)) {
        }
        while (ServerAllocate(8)) {
        }
    }
    ~ExhaustedServerHeap() {
        ServerHeap = processHeap;
        if (small) HeapDestroy(small);
    }
    ExhaustedServerHeap(const ExhaustedServerHeap&) = delete;
    ExhaustedServerHeap& operator=(const ExhaustedServerHeap&) = delete;
    explicit operator bool() const { return small != nullptr; }

private:
    HANDLE processHeap;
    HANDLE small;
};

inline ULONG RefCount(IUnknown* p) {
    p->AddRef();
    return p->Release();
}

}  // namespace com_testing
