// Failure propagation in one line.
#pragma once

#include "automation.h"

// Evaluates `expr` once; success codes, S_FALSE included, are dropped and execution continues.
#define RETURN_IF_FAILED(expr)                  \
    do {                                        \
        const HRESULT hr_ = (expr);             \
        if (FAILED(hr_)) return hr_;            \
    } while (0)
