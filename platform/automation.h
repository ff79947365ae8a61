// The one place the rest of the server reaches the automation services.
//
// On Windows these are the system's own (oleaut32, ole32, kernel32); elsewhere
// they are our implementation in platform/native, which follows the same
// names, values and layouts.
#pragma once

#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#include <ole2.h>
#include <oleauto.h>
#else
#include "native/oleauto_native.h"
#endif
