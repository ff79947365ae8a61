// The one mover: carries out any reshape plan, within the buffer when the
// result fits in it and every run of survivors moves the same way, otherwise
// into a new buffer. Either way: hold what is dropped, move the runs in the
// plan's one walk, empty what nothing reached, install, release last.
#include <algorithm>
#include <cstring>

#include "engine/array_store.h"
#include "platform/result.h"

namespace {

// Empties slots. A reshape in dimension 1 empties many single slots (an
// Insert there, one per column): those are written here, not through a call
// each.
void Zero(VARIANT* at, size_t count) {
    if (count > 4) {
        std::memset(static_cast<void*>(at), 0, count * sizeof(VARIANT));
        return;
    }
    while (count--) std::memset(static_cast<void*>(at + count), 0, sizeof(VARIANT));
}

// Moves a run within the buffer in the walk's direction: forwards for a run
// that moves down, from its last element for one that moves up, so that the
// whole walk is one stream. Wine's memmove copies many short runs at about
// half its speed (a reshape in dimension 1 of 100 x 100 x 100 moves 20,000
// runs of 50 elements; an Insert there took twice a memmove of the array);
// a long run it moves faster than any loop. The 32-bit build copies each
// element in one SSE2 move: every processor the platform runs on has it.
#if defined(__i386__)
__attribute__((target("sse2")))
#endif
void MoveRun(VARIANT* to, const VARIANT* from, size_t count, bool backward) {
    if (count > 1024) {
        std::memmove(static_cast<void*>(to), from, count * sizeof(VARIANT));
    } else if (backward) {
        while (count--) std::memcpy(static_cast<void*>(to + count), from + count, sizeof(VARIANT));
    } else {
        for (size_t k = 0; k < count; ++k) {
            std::memcpy(static_cast<void*>(to + k), from + k, sizeof(VARIANT));
        }
    }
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
    void Take(const VARIANT* from, size_t count) {
        std::memcpy(static_cast<void*>(block_ + count_), from, count * sizeof(VARIANT));
        count_ += count;
    }
    void Release() { storage::ReleaseRun(block_, count_); }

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
bool ArrayStore::MovesInPlace(const reshape::Plan& plan, shape::Layout* to, bool* backward) const {
    if (!array || plan.to.dims == 0) return false;
    const ULONGLONG total = plan.to.Total();
    if (total == 0 || total > layout.Buffer() || total * 4 <= layout.Buffer()) return false;
    const ULONGLONG survivors = reshape::Survivors(plan);
    if (plan.from.Total() - survivors > survivors) return false;
    const shape::Layout exact = shape::Layout::Of(plan.to);
    const shape::Layout within = shape::Layout::Of(plan.to, layout.Buffer() / exact.slab);
    bool down = true;
    bool up = true;
    reshape::ForEachMove(plan, layout, within, false, [&](const reshape::Run& run) {
        down = down && run.to <= run.from;
        up = up && run.to >= run.from;
    });
    if (!down && !up) return false;
    *to = within;
    *backward = !down;
    return true;
}

HRESULT ArrayStore::ApplyInPlace(const reshape::Plan& plan, const shape::Layout& to,
                                 bool backward) {
    Held held;
    if (!held.Reserve(static_cast<size_t>(plan.from.Total() - reshape::Survivors(plan)))) {
        return E_OUTOFMEMORY;
    }
    storage::Storage next{elements, array, to};
    if (plan.to.dims != plan.from.dims &&
        (FAILED(SafeArrayAllocDescriptorEx(VT_VARIANT, plan.to.dims, &next.descriptor)) ||
         !next.descriptor)) {
        return E_OUTOFMEMORY;
    }

    reshape::ForEachDropped(plan, layout, [&](size_t at, size_t count) { held.Take(elements + at, count); });
    reshape::ForEachMove(plan, layout, to, backward, [&](const reshape::Run& run) {
        if (run.from != run.to) MoveRun(elements + run.to, elements + run.from, run.length, backward);
    });
    // What was visible and is now spare is emptied too: no stale copy of a
    // moved element stays behind.
    reshape::ForEachUnfilled(plan, to, [&](size_t at, size_t count) { Zero(elements + at, count); });
    const size_t visible = to.Elements();
    const size_t before = layout.Elements();
    if (before > visible) Zero(elements + visible, before - visible);

    storage::Storage old = Exchange(next);
    storage::FreeUnshared(old, next);
    held.Release();
    return S_OK;
}

HRESULT ArrayStore::ApplyToNewBuffer(const reshape::Plan& plan) {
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
        HRESULT hr = storage::Allocate(plan.to, capacity, &fresh);
        if (FAILED(hr) && capacity > plan.to.count[last]) hr = storage::Allocate(plan.to, 0, &fresh);
        RETURN_IF_FAILED(hr);

        // The old buffer holds the dropped elements until the install.
        reshape::ForEachMove(plan, layout, fresh.layout, false, [&](const reshape::Run& run) {
            std::memcpy(static_cast<void*>(fresh.elements + run.to), elements + run.from,
                        run.length * sizeof(VARIANT));
        });
        // Spare slabs are left as they come: nothing reads them, and an
        // in-place reshape empties every slab it makes visible. Untouched,
        // their pages cost no memory until an append uses them.
        reshape::ForEachUnfilled(plan, fresh.layout,
                                 [&](size_t at, size_t count) { Zero(fresh.elements + at, count); });
    }

    storage::Storage old = Exchange(fresh);
    reshape::ForEachDropped(plan, old.layout, [&](size_t at, size_t count) {
        storage::ReleaseRun(old.elements + at, count);
    });
    storage::Free(old);
    return S_OK;
}

HRESULT ArrayStore::Apply(const reshape::Plan& plan) {
    shape::Layout to;
    bool backward = false;
    if (MovesInPlace(plan, &to, &backward)) return ApplyInPlace(plan, to, backward);
    return ApplyToNewBuffer(plan);
}
