// The stress programs' crash report: an exception that nothing handles, in
// any thread, ends the process at once with exit code 3, after one line on
// stderr with its code and address, whatever a debugger of the platform
// would do with it. A program calls Install() first thing in main.
#pragma once

#include <cstdio>

#include "platform/automation.h"

namespace crash_report {

constexpr UINT ExitCode = 3;

inline LONG WINAPI Report(EXCEPTION_POINTERS* e) {
    std::fprintf(stderr, "crash: exception 0x%08lX at %p\n",
                 static_cast<unsigned long>(e->ExceptionRecord->ExceptionCode),
                 e->ExceptionRecord->ExceptionAddress);
    std::fflush(stderr);
    TerminateProcess(GetCurrentProcess(), ExitCode);
    return EXCEPTION_EXECUTE_HANDLER;
}

inline void Install() { SetUnhandledExceptionFilter(Report); }

}  // namespace crash_report
