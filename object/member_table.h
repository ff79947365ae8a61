// What the late-bound door knows of each member of an interface, read once
// from the interface form of its type information when that is loaded: how
// many arguments a call may give it, and whether the dispatch base calls it
// itself (object/vararg_call.h, object/value_call.h).
#pragma once

#include "object/value_call.h"
#include "object/vararg_call.h"

// No limit on the arguments a call gives.
constexpr UINT AnyArgumentCount = static_cast<UINT>(-1);

struct MemberEntry {
    MEMBERID id;
    INVOKEKIND kind;
    bool restricted;         // never called late-bound
    // Every parameter but a [retval] or [lcid] one (a put's value counts).
    // AnyArgumentCount for a vararg method, and for a property read without
    // parameters: the platform applies such a read's arguments to the value
    // read (a collection's default member), or refuses them itself with
    // DISP_E_NOTACOLLECTION.
    UINT mostArguments;
    bool callsItself;        // a vararg method called here, as `vararg`
    VarargMethod vararg;
    bool callsWithValues;    // a member of whole VARIANTs called here, as `values`
    ValueCall values;
};

class MemberTable {
public:
    MemberTable() = default;
    ~MemberTable();
    MemberTable(const MemberTable&) = delete;
    MemberTable& operator=(const MemberTable&) = delete;

    // Reads every function of `count` interface forms, in that order (an
    // empty table before): an interface's and then those of the interfaces
    // it derives from (not IDispatch's), whose members a call of the
    // derived interface reaches too. A failure (E_OUTOFMEMORY for the
    // table) leaves the table empty.
    HRESULT Read(ITypeInfo* const* forms, UINT count) noexcept;
    // The member ITypeInfo::Invoke calls for `id` and `wFlags`: the first
    // function in table order with that id and a kind among the flags, not
    // restricted. Null when there is none.
    const MemberEntry* Find(MEMBERID id, WORD wFlags) const noexcept;
    // Whether any function of the table has the identifier: the interface
    // whose table has it answers a call of it.
    bool Has(MEMBERID id) const noexcept;

private:
    void Reset() noexcept;

    MemberEntry* entries_ = nullptr;
    UINT count_ = 0;
};

// Whether `params`, a block whose counts fit its arrays (the object's Invoke
// refuses any other before it gets here), is a call `member` takes as far as
// its counts go: DISP_E_BADPARAMCOUNT for more arguments than the member
// takes, more than one value named DISPID_PROPERTYPUT for a put, or such a
// value for a call that is not a put; otherwise S_OK. Named arguments that
// name no parameter are left to the type information, which refuses them.
HRESULT CheckArgumentCounts(const MemberEntry& member, const DISPPARAMS& params) noexcept;
