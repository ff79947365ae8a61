// User-interface services: the message box behind AboutBox.
#pragma once

#include "automation.h"

namespace platform {

#ifndef MB_TASKMODAL
#define MB_TASKMODAL 0x00002000L
#endif

// Shows a message box with no owner window and waits until it is closed.
// On Windows this is MessageBoxA. Elsewhere the text goes to standard error,
// and a test can watch the call through an observer instead.
int ShowMessageBox(const char* text, const char* caption, UINT style);

#ifndef _WIN32
using MessageBoxObserver = int (*)(const char* text, const char* caption, UINT style);
// Installs an observer that receives every message box instead of the
// terminal; null restores the default. Returns the previous observer.
MessageBoxObserver SetMessageBoxObserver(MessageBoxObserver observer);
#endif

}  // namespace platform
