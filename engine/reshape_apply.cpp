// The one mover: carries out any reshape plan, in place when only the last
// dimension changes and the buffer has room, otherwise into a new buffer.
// Either way the survivors move in blocks, the new state is installed, and
// the dropped elements are released last.
#include <algorithm>
#include <cstring>

#include "engine/array_store.h"
#include "platform/result.h"

namespace {

void Zero(VARIANT* at, size_t count) {
    if (count) std::memset(static_cast<void*>(at), 0, count * sizeof(VARIANT));
}

size_t PartLength(const reshape::Part& part) {
    return static_cast<size_t>(static_cast<LONGLONG>(part.last) - part.first + 1);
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

// How many slabs of the last dimension a plan drops.
size_t DroppedSlabs(const reshape::Plan& plan) {
    const reshape::Axis& axis = plan.axis[plan.from.dims - 1];
    size_t dropped = 0;
    for (UINT k = 0; k < axis.parts; ++k) {
        if (!axis.part[k].kept) dropped += PartLength(axis.part[k]);
    }
    return dropped;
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

bool ArrayStore::FitsInPlace(const reshape::Plan& plan) const {
    if (!array || !OnlyLastChanges(plan) || layout.slab == 0) return false;
    const UINT last = plan.from.dims - 1;
    const size_t oldCount = plan.from.count[last];
    const size_t newCount = plan.to.count[last];
    if (newCount == 0 || oldCount == 0 || newCount > layout.capacity) return false;
    // More than one slab dropped, or a buffer left at a quarter full or less:
    // a new buffer of the exact size gives the memory back.
    if (DroppedSlabs(plan) > 1) return false;
    if (newCount < oldCount && newCount * 4 <= layout.capacity) return false;
    return true;
}

HRESULT ArrayStore::ApplyInPlace(const reshape::Plan& plan) {
    const UINT last = plan.from.dims - 1;
    const reshape::Axis& axis = plan.axis[last];
    const size_t slab = layout.slab;
    const LONGLONG oldLower = plan.from.lower[last];
    const LONGLONG newLower = plan.to.lower[last];

    Held held;
    if (!held.Reserve(DroppedSlabs(plan) * slab)) return E_OUTOFMEMORY;
    for (UINT k = 0; k < axis.parts; ++k) {
        const reshape::Part& part = axis.part[k];
        if (!part.kept) held.Take(elements + (part.first - oldLower) * slab, PartLength(part) * slab);
    }

    // Blocks that move up go first from the top, then blocks that move down
    // from the bottom, so that no block overwrites one still to move.
    auto move = [&](const reshape::Part& part) {
        const size_t from = static_cast<size_t>(part.first - oldLower) * slab;
        const size_t to = static_cast<size_t>(part.target - newLower) * slab;
        if (from != to) {
            std::memmove(static_cast<void*>(elements + to), elements + from,
                         PartLength(part) * slab * sizeof(VARIANT));
        }
    };
    for (UINT k = axis.parts; k-- > 0;) {
        const reshape::Part& part = axis.part[k];
        if (part.kept && part.target - newLower > part.first - oldLower) move(part);
    }
    for (UINT k = 0; k < axis.parts; ++k) {
        const reshape::Part& part = axis.part[k];
        if (part.kept && part.target - newLower < part.first - oldLower) move(part);
    }

    // Every slab that no block reached is emptied, up to the end of the old
    // and the new visible slabs, so that no stale bits of a moved element
    // stay behind in the spare.
    const size_t end = std::max<size_t>(plan.from.count[last], plan.to.count[last]);
    size_t next = 0;
    for (UINT k = 0; k < axis.parts; ++k) {
        const reshape::Part& part = axis.part[k];
        if (!part.kept) continue;
        const size_t first = static_cast<size_t>(part.target - newLower);
        Zero(elements + next * slab, (first - next) * slab);
        next = first + PartLength(part);
    }
    Zero(elements + next * slab, (end - next) * slab);

    layout.extents = plan.to;
    storage::Storage described{elements, array, layout};
    storage::Describe(described);
    ++version;

    held.Release();
    return S_OK;
}

// A reshape that only drops elements (Delete, DeleteDim, a ReDim that keeps
// a block of what it had) can close the gaps within the buffer: every run
// moves to a lower offset, taken in storage order. The buffer keeps its
// size; what it no longer needs becomes spare slabs, so it is only done
// while the result fills more than a quarter of it.
bool ArrayStore::CompactsInPlace(const reshape::Plan& plan) const {
    if (!array || plan.to.dims == 0) return false;
    const ULONGLONG total = plan.to.Total();
    if (total == 0 || reshape::Survivors(plan) != total) return false;
    if (total * 4 <= layout.Buffer()) return false;
    const ULONGLONG dropped = plan.from.Total() - total;
    if (dropped > total) return false;  // what is held until the install stays small
    const shape::Layout to = shape::Layout::Of(plan.to);
    bool downward = true;
    size_t next = 0;
    reshape::ForEachMoveInOrder<false>(plan, layout, to, [&](const reshape::Run& run) {
        downward = downward && run.to <= run.from && run.from >= next;
        next = run.from + run.length;
    });
    return downward;
}

HRESULT ArrayStore::Compact(const reshape::Plan& plan) {
    const size_t dropped = static_cast<size_t>(plan.from.Total() - plan.to.Total());
    Held held;
    if (!held.Reserve(dropped)) return E_OUTOFMEMORY;
    SAFEARRAY* descriptor = array;
    if (plan.to.dims != plan.from.dims) {
        if (FAILED(SafeArrayAllocDescriptorEx(VT_VARIANT, plan.to.dims, &descriptor)) || !descriptor) {
            return E_OUTOFMEMORY;
        }
    }
    reshape::ForEachDropped(plan, layout, [&](size_t at, size_t count) { held.Take(elements + at, count); });
    shape::Layout to = shape::Layout::Of(plan.to);
    reshape::ForEachMoveInOrder<false>(plan, layout, to, [&](const reshape::Run& run) {
        if (run.from != run.to) {
            std::memmove(static_cast<void*>(elements + run.to), elements + run.from,
                         run.length * sizeof(VARIANT));
        }
    });

    // The buffer's slots after the new elements are spare slabs now; like
    // every spare slab they are not read until a reshape empties them.
    const size_t buffer = layout.Buffer();
    SAFEARRAY* const old = array;
    layout = shape::Layout::Of(plan.to, buffer / to.slab);
    array = descriptor;
    storage::Storage described{elements, array, layout};
    storage::Describe(described);
    ++version;
    if (old != descriptor) SafeArrayDestroyDescriptor(old);

    held.Release();
    return S_OK;
}

// A reshape that only adds positions (Insert, InsertDim, a ReDim that only
// grows) into a buffer with room for the result spreads the elements out
// within it: every run moves to a higher offset, taken in reverse storage
// order, and the positions nothing reaches are emptied after.
bool ArrayStore::SpreadsInPlace(const reshape::Plan& plan) const {
    if (!array || plan.to.dims == 0 || plan.from.Total() == 0) return false;
    if (reshape::Survivors(plan) != plan.from.Total()) return false;
    const shape::Layout to = shape::Layout::Of(plan.to);
    if (to.Elements() > layout.Buffer() || to.Elements() * 4 <= layout.Buffer()) return false;
    bool upward = true;
    reshape::ForEachMoveInOrder<false>(plan, layout, to, [&](const reshape::Run& run) {
        upward = upward && run.to >= run.from;
    });
    return upward;
}

HRESULT ArrayStore::Spread(const reshape::Plan& plan) {
    SAFEARRAY* descriptor = array;
    if (plan.to.dims != plan.from.dims) {
        if (FAILED(SafeArrayAllocDescriptorEx(VT_VARIANT, plan.to.dims, &descriptor)) || !descriptor) {
            return E_OUTOFMEMORY;
        }
    }
    const size_t buffer = layout.Buffer();
    const shape::Layout to = shape::Layout::Of(plan.to, buffer / shape::Layout::Of(plan.to).slab);
    reshape::ForEachMoveInOrder<true>(plan, layout, to, [&](const reshape::Run& run) {
        if (run.from != run.to) {
            std::memmove(static_cast<void*>(elements + run.to), elements + run.from,
                         run.length * sizeof(VARIANT));
        }
    });
    reshape::ForEachUnfilled(plan, to, [&](size_t at, size_t count) { Zero(elements + at, count); });

    SAFEARRAY* const old = array;
    layout = to;
    array = descriptor;
    storage::Storage described{elements, array, layout};
    storage::Describe(described);
    ++version;
    if (old != descriptor) SafeArrayDestroyDescriptor(old);
    return S_OK;
}

HRESULT ArrayStore::Apply(const reshape::Plan& plan) {
    if (FitsInPlace(plan)) return ApplyInPlace(plan);
    if (CompactsInPlace(plan)) return Compact(plan);
    if (SpreadsInPlace(plan)) return Spread(plan);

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

        VARIANT* const to = fresh.elements;
        const VARIANT* const from = elements;
        // Spare slabs are left as they come: nothing reads them, and an
        // in-place reshape empties every slab it makes visible. Untouched,
        // their pages cost no memory until an append uses them.
        reshape::ForEachUnfilled(plan, fresh.layout,
                                 [&](size_t at, size_t count) { Zero(to + at, count); });
        reshape::ForEachMove(plan, layout, fresh.layout, [&](const reshape::Run& run) {
            std::memcpy(static_cast<void*>(to + run.to), from + run.from,
                        run.length * sizeof(VARIANT));
        });
    }

    storage::Storage old = Take();
    if (plan.to.dims != 0) Install(fresh);
    reshape::ForEachDropped(plan, old.layout, [&](size_t at, size_t count) {
        storage::ReleaseRun(old.elements + at, count);
    });
    storage::Free(old);
    return S_OK;
}
