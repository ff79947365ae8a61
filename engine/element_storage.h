// The store's element storage: a buffer of VARIANTs of its own, laid out as
// a safe array lays its elements (dimension 1 fastest) with room for spare
// slabs of the last dimension after the visible ones (never read until a
// reshape empties them and makes them visible), and a safe array
// descriptor of the visible elements over that buffer, so that the
// platform's own functions read the store's elements where they are.
//
// The buffer is the store's: no platform call visits its elements. Storage
// owns what it holds and gives it back when it goes: the values its first
// visible slots hold (as many as it was told are set), then the buffer and
// the descriptor. Storage whose survivors have moved out holds none, and
// costs nothing to destroy.
#pragma once

#include "engine/shape.h"

namespace storage {

// The arrays of a store's elements that are being copied out. The platform
// copies an array element while it is locked, and the copy may run a
// caller's code (an AddRef) that replaces or clears the element: a locked
// array cannot be destroyed. A value that leaves the store while its array
// is on loan is only marked here, and the copy destroys the array once it
// has unlocked it. Copies nest (code a copy runs may copy another element),
// each with its loan on its own stack; the record costs a test of one
// pointer on every release while no copy runs.
class Loans {
public:
    struct Loan {
        SAFEARRAY* array = nullptr;
        bool dropped = false;   // the store no longer holds the array
        Loan* outer = nullptr;
    };
    void Lend(Loan& loan) {
        loan.outer = last_;
        last_ = &loan;
    }
    void Return(Loan& loan) { last_ = loan.outer; }
    bool Any() const { return last_ != nullptr; }
    // A value leaving a slot for good whose array is on loan: the slot reads
    // empty and the loan is marked; true when it was.
    bool Claim(VARIANT& slot);

private:
    Loan* last_ = nullptr;
};

// The one way a value leaves a slot for good: it is taken out (the slot
// reads empty) before it is released, so that code the release runs never
// sees a value already released. With `loans`, an array on loan is handed
// to its copy instead.
void Empty(VARIANT& slot, Loans* loans = nullptr);

// Empties `count` slots in storage order.
void ReleaseRun(VARIANT* at, size_t count, Loans* loans = nullptr);

// The one way a value replaces another: `value` (complete, owned) goes into
// the slot, and the slot's old value is released only after, when the slot
// is whole again.
void SwapIn(VARIANT& slot, VARIANT& value, Loans* loans = nullptr);

// A value that owns nothing (a number, a date, a boolean, an error code):
// its copy is its bits and its release does nothing.
inline bool OwnsNothing(const VARIANT& value) {
    switch (V_VT(&value)) {
        case VT_EMPTY: case VT_NULL: case VT_I2: case VT_I4: case VT_R4: case VT_R8: case VT_CY:
        case VT_DATE: case VT_ERROR: case VT_BOOL: case VT_DECIMAL: case VT_I1: case VT_UI1:
        case VT_UI2: case VT_UI4: case VT_I8: case VT_UI8: case VT_INT: case VT_UINT:
            return true;
        default:
            return false;
    }
}

// Writes the visible bounds and the buffer into a descriptor.
void Describe(SAFEARRAY* descriptor, const shape::Extents& extents, VARIANT* elements);

class Storage {
public:
    Storage() = default;
    ~Storage() { Reset(); }
    Storage(Storage&& other) noexcept { *this = static_cast<Storage&&>(other); }
    Storage& operator=(Storage&& other) noexcept;
    Storage(const Storage&) = delete;
    Storage& operator=(const Storage&) = delete;

    // Storage for an extents with room for `capacity` slabs, every slot of
    // it uninitialised (none set). Out of memory: E_OUTOFMEMORY, *out
    // untouched.
    static HRESULT Allocate(const shape::Extents& extents, size_t capacity, Storage* out);

    VARIANT* Elements() const { return elements_; }   // null when the layout holds none
    SAFEARRAY* Descriptor() const { return descriptor_; }
    const shape::Layout& Layout() const { return layout_; }

    // The first `count` visible slots hold values of the storage's own:
    // what it releases when it goes. 0 once its survivors have moved out.
    // `owners` of them own something (a string, an object, an array).
    void Holds(size_t count, size_t owners) {
        held_ = count;
        owners_ = owners;
    }
    // How many of the values it holds own something. With none, releasing
    // any of them would do nothing: a store of numbers drops a run of its
    // elements, or all of them, without reading one.
    size_t Owners() const { return owners_; }
    // A slot's value `old` replaced by `value`: the count follows.
    void Replaces(const VARIANT& old, const VARIANT& value) {
        owners_ += OwnsNothing(value) ? 0 : 1;
        owners_ -= OwnsNothing(old) ? 0 : 1;
    }
    // `count` values that own something left their slots for good.
    void Lost(size_t count) { owners_ -= count; }
    // Releases of its values go through `loans` (the record of the store it
    // belongs to), or straight to the platform with none.
    void LendThrough(Loans* loans) { loans_ = loans; }
    // A new layout within the same buffer, described by `descriptor` (null:
    // the same one, rewritten; else the old one is freed). Every visible
    // slot of the new layout is set; the owners are counted as they were.
    void Relayout(const shape::Layout& to, SAFEARRAY* descriptor);
    // The descriptor a relayout of `dims` dimensions needs: this one while
    // the count holds, else a new one (null when no memory is left).
    SAFEARRAY* DescriptorFor(UINT dims) const;

private:
    void Reset();

    VARIANT* elements_ = nullptr;
    SAFEARRAY* descriptor_ = nullptr;
    shape::Layout layout_;
    size_t held_ = 0;
    size_t owners_ = 0;
    Loans* loans_ = nullptr;
};

// The most slabs a buffer may hold for a layout: the bytes must fit in 32
// bits, as for any visible shape.
size_t MaxCapacity(const shape::Layout& layout);

}  // namespace storage
