// Object arguments of a late-bound call that the type information makes.
//
// Wine's ITypeInfo::Invoke copies every argument before it calls the member
// and does not release the copy of an object (VT_UNKNOWN or VT_DISPATCH)
// given by value when the call is a put's value, or when the call fails
// (a wrong argument count, a named argument, a member's failure): one
// reference left for good on each such call, measured on both bitnesses.
// An array given by value as a put's value is copied and kept the same
// way, with a reference to every object in it.
// Given the same object by reference (VT_BYREF | VT_VARIANT) it copies the
// reference only. So such calls are made with a copy of the argument list
// whose by-value objects refer to the caller's own arguments. The list is
// on the stack; every argument of a call the type information makes is an
// input (the outputs of the members it calls are return values), so a
// member reads the same values.
#pragma once

#include "platform/automation.h"

// The most arguments copied; a longer list is passed on as it is (no member
// it calls takes that many).
constexpr UINT MaxForwardedArguments = 32;

// When `params` holds an object or an array by value among at most
// MaxForwardedArguments arguments: fills `arguments` and *forwarded with
// the list to pass on instead, and answers true. Otherwise false, and
// nothing is written.
bool ForwardObjectsByReference(const DISPPARAMS& params, VARIANT (&arguments)[MaxForwardedArguments],
                               DISPPARAMS* forwarded) noexcept;
