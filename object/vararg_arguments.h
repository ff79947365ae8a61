// The arguments of a late-bound vararg call that the dispatch base makes
// itself (object/vararg_call.h), in three parts: binding the fixed arguments,
// making the vararg list, writing back into the caller's arguments after the
// call. They work on VARIANTs and DISPPARAMS only, the same on every build.
//
// Nothing here takes memory but the list and what its elements copy (and the
// copy of a value given for a VARIANT* parameter), all from the automation
// allocator: a failure answers E_OUTOFMEMORY. The rest lives in the
// VarargArguments object, on the caller's stack.
#pragma once

#include "platform/automation.h"
#include "platform/raii.h"

// The most fixed parameters before the list that a method called this way may
// have; a method with more is left to the type information.
constexpr UINT MaxVarargFixedParameters = 8;

// A fixed parameter: a VARIANT by value, or a VARIANT* whose content comes
// from the caller's argument (`in`) and goes back into it (`out`).
struct FixedParameter {
    bool byPointer;
    bool in;
    bool out;
};

// The fixed parameters of a vararg method, in the order of the method.
struct FixedParameters {
    UINT count;
    FixedParameter parameter[MaxVarargFixedParameters];
};

// Whether `params` is a call these parts bind for `fixed`: positional
// arguments only, at least the fixed ones, and for each VARIANT* parameter a
// value, a VARIANT variable or a typed variable of a type WriteBack stores.
bool CanBind(const FixedParameters& fixed, const DISPPARAMS& params) noexcept;

// The arguments of one call as DispCallFunc takes them: the fixed ones in
// order, then the list. It points into itself and into the caller's
// arguments, so it stays where it was made and lives no longer than they do.
class VarargArguments {
public:
    VarargArguments() = default;
    VarargArguments(const VarargArguments&) = delete;
    VarargArguments& operator=(const VarargArguments&) = delete;

    // Part 1. The first `fixed.count` arguments of `params` (which arrive
    // last first), for which CanBind holds. A VARIANT passes as the caller
    // gave it; a VARIANT* is the caller's VARIANT variable, or, for a value or
    // a typed variable, a temporary (a copy of the value for an `in`
    // parameter) whose content WriteBack returns for an `out` one.
    HRESULT BindFixed(const FixedParameters& fixed, DISPPARAMS& params) noexcept;
    // Part 2. The remaining arguments as one list after the fixed ones: a
    // one-dimensional VT_VARIANT safe array, lower bound 0, in left-to-right
    // order, each a copy as VariantCopy makes it (a by-reference argument
    // stays a reference to the caller's variable), passed by reference. An
    // empty list when there are none.
    HRESULT MakeList(const DISPPARAMS& params) noexcept;
    // Part 3. After a successful call: each `out` temporary is converted to
    // the type of the caller's argument and goes into the typed variable it
    // refers to (whose old value is released); an argument given by value is
    // the caller's and is never written, released or freed.
    // DISP_E_TYPEMISMATCH when one cannot be converted; that argument and
    // those after it stay as they were.
    HRESULT WriteBack() noexcept;

    UINT Count() const { return count_; }
    VARTYPE* Types() { return types_; }
    VARIANTARG** Values() { return values_; }
    // The list made by MakeList, or null.
    SAFEARRAY* List() const { return list_.get(); }

private:
    UINT fixed_ = 0;
    UINT count_ = 0;
    VARTYPE types_[MaxVarargFixedParameters + 1] = {};
    VARIANTARG* values_[MaxVarargFixedParameters + 1] = {};
    // What a VARIANT* parameter or the list is given: a reference.
    VARIANT references_[MaxVarargFixedParameters + 1] = {};
    platform::unique_variant temporaries_[MaxVarargFixedParameters];
    VARIANT* writeBackInto_[MaxVarargFixedParameters] = {};
    platform::unique_safearray list_;
    SAFEARRAY* listPointer_ = nullptr;
};
