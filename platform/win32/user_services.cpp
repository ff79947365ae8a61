// The platform's own message box, with no owner window.
#include "platform/user_services.h"

namespace platform {

int ShowMessageBox(const char* text, const char* caption, UINT style) {
    return MessageBoxA(nullptr, text, caption, style);
}

}  // namespace platform
