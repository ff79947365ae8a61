// Strings, interface identifiers, the task allocator and (natively) the
// message box.
#include "conformance.h"

#ifndef _WIN32
#include "platform/user_services.h"
#endif

namespace {

using namespace conformance;

// Pins down how BSTRs are laid out and allocated, what four interface identifiers contain, how the
// task allocator answers and, outside Windows, where a message box call goes. The string tests
// read the length both from raw memory and through the API, so the two views must agree. Tests
// that obtain an IMalloc release it at the end. The message box tests depend on order within the
// first one: it must remove its observer again, or the second would not see the fallback to
// standard error.
DWORD PrefixOf(BSTR s) {
    DWORD n;
    // The 4-byte count sits just before the pointer; memcpy reads it without assuming anything
    // about alignment.
    std::memcpy(&n, reinterpret_cast<const char*>(s) - sizeof n, sizeof n);
    return n;
}

TEST(Strings, CarryTheirByteLengthBeforeTheText) {
    BSTR s = Text16(u"hey");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(PrefixOf(s), 6u);
    EXPECT_EQ(SysStringLen(s), 3u);
    EXPECT_EQ(SysStringByteLen(s), 6u);
    EXPECT_EQ(s[3], 0) << "zero terminated";
    SysFreeString(s);
}

TEST(Strings, AllocationForms) {
    EXPECT_EQ(SysAllocString(nullptr), nullptr);
    BSTR empty = SysAllocString(reinterpret_cast<const OLECHAR*>(u""));
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(SysStringLen(empty), 0u);
    SysFreeString(empty);

    // Two of the six characters are taken, and a terminator stands at index 2, where the source
    // has 'c'.
    BSTR part = SysAllocStringLen(reinterpret_cast<const OLECHAR*>(u"abcdef"), 2);
    EXPECT_EQ(Contents(part), u"ab");
    EXPECT_EQ(part[2], 0);
    SysFreeString(part);

    BSTR room = SysAllocStringLen(nullptr, 3);  // room for three characters
    ASSERT_NE(room, nullptr);
    EXPECT_EQ(SysStringLen(room), 3u);
    EXPECT_EQ(room[3], 0);
    SysFreeString(room);

    const OLECHAR embedded[] = {'a', 0, 'b'};
    BSTR withZero = SysAllocStringLen(embedded, 3);
    EXPECT_EQ(SysStringLen(withZero), 3u) << "the length, not the first zero, ends it";
    SysFreeString(withZero);

    EXPECT_EQ(SysStringLen(nullptr), 0u);
    EXPECT_EQ(SysStringByteLen(nullptr), 0u);
    SysFreeString(nullptr);
}

TEST(Strings, TooLongIsRefused) {
    // 0x7FFFFFFF characters need 0xFFFFFFFE bytes; a 4-byte prefix and 2-byte terminator bring
    // that to 0x100000004, which in 32 bits would wrap to a block of 4 bytes.
    EXPECT_EQ(SysAllocStringLen(nullptr, 0x7FFFFFFFu), nullptr);
}

TEST(InterfaceIds, HaveTheirPublishedValues) {
    const IID unknown = {0x00000000, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
    const IID dispatch = {0x00020400, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
    const IID malloc = {0x00000002, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
    const IID null = {0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}};
    EXPECT_TRUE(IsEqualGUID(IID_IUnknown, unknown));
    EXPECT_TRUE(IsEqualGUID(IID_IDispatch, dispatch));
    EXPECT_TRUE(IsEqualGUID(IID_IMalloc, malloc));
    EXPECT_TRUE(IsEqualGUID(IID_NULL, null));
    EXPECT_FALSE(IsEqualGUID(IID_IUnknown, IID_IDispatch));
    IID lastByte = unknown;
    lastByte.Data4[7] = 0x47;
    EXPECT_FALSE(IsEqualGUID(IID_IUnknown, lastByte)) << "all 16 bytes compared";
}

TEST(TaskAllocator, KnowsItsOwnBlocks) {
    IMalloc* malloc = nullptr;
    ASSERT_EQ(CoGetMalloc(MEMCTX_TASK, &malloc), S_OK);
    ASSERT_NE(malloc, nullptr);
    void* block = malloc->Alloc(64);
    ASSERT_NE(block, nullptr);
    std::memset(block, 0xAB, 64);
    EXPECT_EQ(malloc->DidAlloc(block), 1);
    // DidAlloc has three answers: 1 for its own block, 0 for a foreign address, -1 for null.
    int onTheStack = 0;
    EXPECT_EQ(malloc->DidAlloc(&onTheStack), 0);
    EXPECT_EQ(malloc->DidAlloc(nullptr), -1);
    // A request for zero bytes still yields a real block, which has to be freed like any other.
    void* empty = malloc->Alloc(0);
    EXPECT_NE(empty, nullptr);
    EXPECT_EQ(malloc->DidAlloc(empty), 1);
    malloc->Free(empty);
    malloc->Free(block);
    malloc->Free(nullptr);
    malloc->Release();
}

TEST(TaskAllocator, TaskMemoryIsTheSameAllocator) {
    IMalloc* malloc = nullptr;
    ASSERT_EQ(CoGetMalloc(MEMCTX_TASK, &malloc), S_OK);
    void* fromTask = CoTaskMemAlloc(16);
    ASSERT_NE(fromTask, nullptr);
    EXPECT_EQ(malloc->DidAlloc(fromTask), 1);
    malloc->Free(fromTask);
    void* fromMalloc = malloc->Alloc(16);
    CoTaskMemFree(fromMalloc);
    CoTaskMemFree(nullptr);
    malloc->Release();
}

TEST(TaskAllocator, FailureIsANullBlock) {
    IMalloc* malloc = nullptr;
    ASSERT_EQ(CoGetMalloc(MEMCTX_TASK, &malloc), S_OK);
    // Stopping 64 short of the maximum lets a small header be added without wrapping, so the
    // refusal must come from the size itself.
    EXPECT_EQ(malloc->Alloc(static_cast<SIZE_T>(-1) - 64), nullptr);
    EXPECT_EQ(CoTaskMemAlloc(static_cast<SIZE_T>(-1) - 64), nullptr);
    malloc->Release();
}

TEST(TaskAllocator, OnlyTheTaskContextExists) {
    // Starts non-null so that the check below proves the failing call clears the pointer.
    IMalloc* malloc = reinterpret_cast<IMalloc*>(1);
    EXPECT_EQ(CoGetMalloc(2, &malloc), E_INVALIDARG);
    EXPECT_EQ(malloc, nullptr);
}

#ifndef _WIN32
struct SeenBox {
    std::string text, caption;
    UINT style = 0;
    int calls = 0;
};
SeenBox seen;

// Copies both strings, so the record outlives the caller's buffers; the 7 is a recognisable answer
// that ShowMessageBox must pass back.
int Watch(const char* text, const char* caption, UINT style) {
    seen.text = text;
    seen.caption = caption;
    seen.style = style;
    ++seen.calls;
    return 7;
}

TEST(MessageBox, AnObserverReceivesTheCall) {
    seen = SeenBox{};
    EXPECT_EQ(platform::SetMessageBoxObserver(Watch), nullptr);
    EXPECT_EQ(platform::ShowMessageBox("line one\nline two", "About", MB_TASKMODAL), 7);
    EXPECT_EQ(seen.calls, 1);
    EXPECT_EQ(seen.text, "line one\nline two");
    EXPECT_EQ(seen.caption, "About");
    EXPECT_EQ(seen.style, static_cast<UINT>(MB_TASKMODAL));
    // Setting an observer returns the previous one, so this both checks that Watch was installed
    // and removes it.
    EXPECT_EQ(platform::SetMessageBoxObserver(nullptr), Watch);
}

TEST(MessageBox, WithoutAnObserverItIsWrittenToStandardError) {
    testing::internal::CaptureStderr();
    platform::ShowMessageBox("the text", "the caption", MB_TASKMODAL);
    const std::string out = testing::internal::GetCapturedStderr();
    EXPECT_NE(out.find("the caption"), std::string::npos);
    EXPECT_NE(out.find("the text"), std::string::npos);
}
#endif

}  // namespace
