// Message boxes without a window system: the text goes to standard error,
// unless a test watches the calls.
#include "platform/user_services.h"

#include <atomic>
#include <cstdio>

namespace platform {

namespace {
std::atomic<MessageBoxObserver> observer{nullptr};
}  // namespace

MessageBoxObserver SetMessageBoxObserver(MessageBoxObserver next) { return observer.exchange(next); }

int ShowMessageBox(const char* text, const char* caption, UINT style) {
    if (MessageBoxObserver watch = observer.load()) return watch(text, caption, style);
    std::fprintf(stderr, "[%s]\n%s\n", caption ? caption : "", text ? text : "");
    std::fflush(stderr);
    return 1;  // IDOK: the box has one button, and nobody waits at a terminal
}

}  // namespace platform
