// AboutBox with a display (run under a virtual X server): the box appears with
// its caption and text, waits for the user, and returns once closed. A
// watcher thread plays the user: it finds the box, reads it and presses OK.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "object/about_text.h"
#include "object/guids.h"
#include "server/built_module.h"

namespace {

struct Control {
    std::string windowClass;
    std::string text;
    bool visible;
    bool hasIcon;
};

struct Seen {
    bool found = false;
    bool closedByUs = false;
    std::string caption;
    std::vector<Control> controls;
};
Seen seen;

BOOL CALLBACK CollectControl(HWND control, LPARAM) {
    char windowClass[64] = {};
    char text[512] = {};
    GetClassNameA(control, windowClass, sizeof(windowClass));
    GetWindowTextA(control, text, sizeof(text));
    const bool icon = SendMessageA(control, STM_GETICON, 0, 0) != 0;
    seen.controls.push_back({windowClass, text, IsWindowVisible(control) != FALSE, icon});
    return TRUE;
}

DWORD WINAPI PlayTheUser(void*) {
    for (int attempt = 0; attempt < 300; ++attempt) {
        HWND box = FindWindowA(nullptr, "About Plexum");
        if (box) {
            seen.found = true;
            char caption[128] = {};
            GetWindowTextA(box, caption, sizeof(caption));
            seen.caption = caption;
            EnumChildWindows(box, CollectControl, 0);
            seen.closedByUs = PostMessageA(box, WM_COMMAND, IDOK, 0) != FALSE;
            return 0;
        }
        Sleep(100);
    }
    // The box never came: AboutBox cannot be waiting for it, or it is
    // waiting forever. Either way the test is over.
    std::fprintf(stderr, "no window captioned \"About Plexum\" appeared\n");
    ExitProcess(2);
}

TEST(AboutBox, ShowsItsBoxAndReturnsWhenClosed) {
    ASSERT_EQ(CoInitialize(nullptr), S_OK);
    server_tests::BuiltModule module;
    ASSERT_TRUE(module.loaded());
    IClassFactory* factory = nullptr;
    ASSERT_EQ(module.getClassObject(CLSID_Plexum, IID_IClassFactory, reinterpret_cast<void**>(&factory)), S_OK);
    IPlexum* plexum = nullptr;
    ASSERT_EQ(factory->CreateInstance(nullptr, IID_IPlexum, reinterpret_cast<void**>(&plexum)), S_OK);
    factory->Release();

    HANDLE watcher = CreateThread(nullptr, 0, PlayTheUser, nullptr, 0, nullptr);
    ASSERT_NE(watcher, nullptr);
    plexum->AboutBox();  // returns only when the box is closed
    WaitForSingleObject(watcher, INFINITE);
    CloseHandle(watcher);

    EXPECT_TRUE(seen.found);
    EXPECT_TRUE(seen.closedByUs) << "AboutBox returned because the box was closed";
    EXPECT_EQ(seen.caption, "About Plexum");

    std::string text;
    int buttons = 0;
    bool icon = false;
    for (const Control& c : seen.controls) {
        if (c.windowClass == "Static" && c.text.find("Plexum") != std::string::npos) text = c.text;
        if (c.windowClass == "Button" && c.visible) {
            ++buttons;
            EXPECT_EQ(c.text, "OK");
        }
        if (c.windowClass == "Static" && c.visible && c.hasIcon) icon = true;
    }
    const std::string firstLine = "Plexum ActiveX Array Object\n";
    ASSERT_EQ(text.compare(0, firstLine.size(), firstLine), 0) << text;
    EXPECT_GT(text.size(), firstLine.size()) << "a notice line follows";
    EXPECT_EQ(text.find('\n', firstLine.size()), std::string::npos) << "two lines";
    EXPECT_EQ(text.substr(firstLine.size()), PLEXUM_COPYRIGHT) << "the version resource's copyright line";
    EXPECT_EQ(buttons, 1) << "an OK button alone";
    EXPECT_FALSE(icon) << "no icon";

    EXPECT_EQ(plexum->Release(), 0u);
    CoUninitialize();
}

}  // namespace
