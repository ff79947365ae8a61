// The one mover: carries out any reshape plan, within the buffer when the
// result fits in it and every run of survivors moves the same way, otherwise
// into a new buffer. Either way: hold what is dropped, move the runs in the
// plan's one walk, empty what nothing reached, install, release last.
#include <algorithm>
#include <cstring>

#include "engine/array_store.h"
#include "platform/result.h"

namespace {

// Copying and emptying runs. A reshape in dimension 1 works on many short
// runs (in 100 x 100 x 100, 20,000 runs of 50 elements to move and 10,000
// single elements to hold or empty), and Wine's memmove and memset take
// them at about half their speed, a call each: an Insert there took twice
// a memmove of the array. Short runs are copied element by element, each
// in one SSE2 move in the 32-bit build (every processor the platform runs
// on has it), in the walk's direction so that the whole walk is one stream;
// long runs go to the platform's functions, faster than any loop.
constexpr size_t kShortRun = 1024;

#if defined(__i386__)
#define PLEXUM_SSE2 __attribute__((target("sse2")))
#else
#define PLEXUM_SSE2
#endif

// Forwards: into another buffer, or down within one.
PLEXUM_SSE2 void CopyForward(VARIANT* to, const VARIANT* from, size_t count) {
    if (count > kShortRun) {
        std::memmove(static_cast<void*>(to), from, count * sizeof(VARIANT));
        return;
    }
    for (size_t k = 0; k < count; ++k) std::memcpy(static_cast<void*>(to + k), from + k, sizeof(VARIANT));
}

// From the last element: up within a buffer.
PLEXUM_SSE2 void CopyBackward(VARIANT* to, const VARIANT* from, size_t count) {
    if (count > kShortRun) {
        std::memmove(static_cast<void*>(to), from, count * sizeof(VARIANT));
        return;
    }
    while (count--) std::memcpy(static_cast<void*>(to + count), from + count, sizeof(VARIANT));
}

PLEXUM_SSE2 void Zero(VARIANT* at, size_t count) {
    if (count > kShortRun) {
        std::memset(static_cast<void*>(at), 0, count * sizeof(VARIANT));
        return;
    }
    for (size_t k = 0; k < count; ++k) std::memset(static_cast<void*>(at + k), 0, sizeof(VARIANT));
}

// Every dimension but the last keeps its bounds and every index.
bool OnlyLastChanges(const reshape::Plan& plan) {
    const shape::Extents& from = plan.from;
    const shape::Extents& to = plan.to;
    if (from.dims == 0 || from.dims != to.dims) return false;
    const UINT last = from.dims - 1;
    for (UINT d = 0; d < last; ++d) {
        if (from.lower[d] != to.lower[d] || from.count[d] != to.count[d]) return false;
        const reshape::Axis& axis = plan.axis[d];
        if (axis.to != static_cast<int>(d) || axis.parts != 1 || !axis.part[0].kept ||
            axis.part[0].target != axis.part[0].first) {
            return false;
        }
    }
    return plan.axis[last].to == static_cast<int>(last) || from.count[last] == 0;
}

// The last dimension grows at its end and nothing else changes: an append,
// or a ReDim that only adds slabs. Within the buffer nothing moves or goes;
// the new slabs are emptied and shown. Appends are made of this, and the
// general walks cost twice as much per append (the Append row).
bool GrowsAtTheEnd(const reshape::Plan& plan) {
    if (!OnlyLastChanges(plan)) return false;
    const UINT last = plan.from.dims - 1;
    const reshape::Axis& axis = plan.axis[last];
    return axis.parts == 1 && axis.part[0].kept && axis.part[0].first == plan.from.lower[last] &&
           axis.part[0].target == axis.part[0].first && plan.to.lower[last] == plan.from.lower[last] &&
           plan.to.count[last] >= plan.from.count[last];
}

// Holds the elements an in-place reshape drops until the new state is
// installed: a few on the stack, more in a block of their own.
class Held {
public:
    ~Held() {
        if (block_ != local_) CoTaskMemFree(block_);
    }
    bool Reserve(size_t count) {
        if (count <= kLocal) return true;
        block_ = static_cast<VARIANT*>(CoTaskMemAlloc(count * sizeof(VARIANT)));
        return block_ != nullptr;
    }
    // Only what owns something: a release of anything else does nothing.
    void Take(const VARIANT* from, size_t count) {
        for (size_t k = 0; k < count; ++k) {
            if (storage::OwnsNothing(from[k])) continue;
            std::memcpy(static_cast<void*>(block_ + count_++), from + k, sizeof(VARIANT));
        }
    }
    void Release(storage::Loans* loans) { storage::ReleaseRun(block_, count_, loans); }

private:
    static constexpr size_t kLocal = 16;
    VARIANT local_[kLocal];
    VARIANT* block_ = local_;
    size_t count_ = 0;
};

}  // namespace

// In place when the result fills more than a quarter of the buffer (below
// that a new buffer of the exact size gives the memory back), what is held
// until the install is no more than what survives, and every run moves the
// same way: all down (moved forwards) or all up (moved backwards).
bool ArrayStore::FitsInPlace(const reshape::Plan& plan, InPlace* out) const {
    if (!HasArray() || plan.to.dims == 0) return false;
    const shape::Layout& layout = storage_.Layout();
    InPlace& made = *out;
    if (GrowsAtTheEnd(plan)) {
        const size_t count = plan.to.count[plan.to.dims - 1];
        if (layout.slab == 0 || count > layout.capacity || count * 4 <= layout.capacity) return false;
        made.grows = true;
        return true;
    }
    const ULONGLONG total = plan.to.Total();
    if (total == 0 || total > layout.Buffer() || total * 4 <= layout.Buffer()) return false;
    const ULONGLONG survivors = reshape::Survivors(plan);
    const ULONGLONG dropped = plan.from.Total() - survivors;
    if (dropped > survivors) return false;
    made.to = shape::Layout::Of(plan.to);
    made.to.capacity = layout.Buffer() / made.to.slab;
    bool down = true;
    bool up = true;
    reshape::ForEachMove(plan, layout, made.to, false, [&](const reshape::Run& run) {
        down = down && run.to <= run.from;
        up = up && run.to >= run.from;
    });
    if (!down && !up) return false;
    made.backward = !down;
    made.moves = !(down && up);
    return true;
}

HRESULT ArrayStore::ApplyInPlace(const reshape::Plan& plan, const InPlace& in) {
    const shape::Layout& layout = storage_.Layout();
    VARIANT* const elements = storage_.Elements();
    if (in.grows) {
        // The strides and the descriptor stay: the new slabs are emptied,
        // then shown.
        const size_t before = layout.Elements();
        Zero(elements + before, static_cast<size_t>(plan.to.Total()) - before);
        shape::Layout grown = layout;
        grown.extents = plan.to;
        storage_.Relayout(grown, nullptr);
        ++version_;
        return S_OK;
    }
    // Only dropped values that own something (a string, an object) are
    // held: a store of numbers and dates drops a run without reading it.
    const size_t lost = DroppedOwners(plan);
    Held held;
    if (!held.Reserve(lost)) return E_OUTOFMEMORY;
    SAFEARRAY* const descriptor = storage_.DescriptorFor(plan.to.dims);
    if (!descriptor) return E_OUTOFMEMORY;

    if (lost) {
        reshape::ForEachDropped(plan, layout, [&](size_t at, size_t count) { held.Take(elements + at, count); });
    }
    if (in.moves) {
        reshape::ForEachMove(plan, layout, in.to, in.backward, [&](const reshape::Run& run) {
            if (run.from == run.to) return;
            if (in.backward) {
                CopyBackward(elements + run.to, elements + run.from, run.length);
            } else {
                CopyForward(elements + run.to, elements + run.from, run.length);
            }
        });
    }
    reshape::ForEachUnfilled(plan, in.to, [&](size_t at, size_t count) { Zero(elements + at, count); });
    // What was visible and is now spare is never read again until emptied;
    // it is emptied now too when it may hold a stale copy of a string or an
    // object. Stale numbers are left: a delete of half a table of numbers
    // then costs a memmove of what stays.
    const size_t visible = in.to.Elements();
    const size_t before = layout.Elements();
    if (before > visible && storage_.Owners()) Zero(elements + visible, before - visible);

    storage_.Relayout(in.to, descriptor);
    storage_.Lost(lost);
    ++version_;
    held.Release(&loans_);
    return S_OK;
}

HRESULT ArrayStore::ApplyToNewBuffer(const reshape::Plan& plan) {
    const shape::Layout& layout = storage_.Layout();
    VARIANT* const elements = storage_.Elements();
    storage::Storage fresh;
    if (plan.to.dims != 0) {
        // A buffer that grows in its last dimension only grows geometrically,
        // as a vector does, so that appends cost what they move.
        size_t capacity = 0;
        const UINT last = plan.to.dims - 1;
        if (OnlyLastChanges(plan) && plan.to.count[last] > plan.from.count[last]) {
            const shape::Layout wanted = shape::Layout::Of(plan.to);
            capacity = std::max<size_t>(plan.to.count[last], 2 * layout.capacity);
            capacity = std::min(capacity, storage::MaxCapacity(wanted));
        }
        HRESULT hr = storage::Storage::Allocate(plan.to, capacity, &fresh);
        if (FAILED(hr) && capacity > plan.to.count[last])
            hr = storage::Storage::Allocate(plan.to, 0, &fresh);
        RETURN_IF_FAILED(hr);

        // The old buffer holds the dropped elements until the install.
        VARIANT* const to = fresh.Elements();
        reshape::ForEachMove(plan, layout, fresh.Layout(), false, [&](const reshape::Run& run) {
            CopyForward(to + run.to, elements + run.from, run.length);
        });
        // Spare slabs are left as they come: nothing reads them, and an
        // in-place reshape empties every slab it makes visible. Untouched,
        // their pages cost no memory until an append uses them.
        reshape::ForEachUnfilled(plan, fresh.Layout(),
                                 [&](size_t at, size_t count) { Zero(to + at, count); });
    }
    const size_t lost = DroppedOwners(plan);
    if (plan.to.dims != 0) fresh.Holds(fresh.Layout().Elements(), storage_.Owners() - lost);

    // The old storage keeps only the dropped elements, released once the
    // new state is in; the survivors are the new storage's.
    storage::Storage old = Exchange(fresh);
    old.Holds(0, 0);
    if (!lost) return S_OK;
    reshape::ForEachDropped(plan, old.Layout(), [&](size_t at, size_t count) {
        storage::ReleaseRun(old.Elements() + at, count, &loans_);
    });
    return S_OK;
}

size_t ArrayStore::DroppedOwners(const reshape::Plan& plan) const {
    if (storage_.Owners() == 0) return 0;
    const VARIANT* const elements = storage_.Elements();
    size_t owners = 0;
    reshape::ForEachDropped(plan, storage_.Layout(), [&](size_t at, size_t count) {
        for (size_t k = 0; k < count; ++k) owners += storage::OwnsNothing(elements[at + k]) ? 0 : 1;
    });
    return owners;
}

HRESULT ArrayStore::Apply(const reshape::Plan& plan) {
    InPlace in;
    if (FitsInPlace(plan, &in)) return ApplyInPlace(plan, in);
    return ApplyToNewBuffer(plan);
}
