// Reshape plans: pure functions from an old shape (and the call's arguments)
// to the new shape and, for every old dimension, which of its indices survive
// and where they go. A plan touches no element; the runs it yields are what
// the mover copies, releases or empties.
//
// Every reshape maps each old dimension on its own: its indices fall into at
// most three parts, each either kept (moved as a block to target + (i -
// first) of one new dimension) or dropped (released). A kept dimension that
// has no new dimension keeps one index only. New dimensions without an old
// one receive the survivors at their lower bound. Because the map is a
// product of per-dimension maps, the survivors, the dropped elements and the
// new positions that receive nothing are each a union of boxes.
#pragma once

#include <cstddef>

#include "engine/shape.h"

namespace reshape {

struct Part {
    LONG first = 0;
    LONG last = 0;
    bool kept = false;
    LONG target = 0;  // the new index of `first` when kept
};

struct Axis {
    UINT parts = 0;
    Part part[3];  // in increasing order of index, covering the dimension
    int to = -1;   // the new dimension the kept parts go to; -1: it goes
};

struct Plan {
    shape::Extents from;
    shape::Extents to;  // to.dims == 0: the array goes
    Axis axis[MaxDimensions];  // one per old dimension
};

// The plans of the reshapes. Each answers the call's refusal (with nothing
// else written) or S_OK with a plan; the new shape is checked to fit.
Plan PlanReDim(const shape::Extents& from, const shape::Extents& to);
// Insert and Delete of `count` indices at once: what that many single
// calls at the same index would leave, in one plan. A negative count:
// E_INVALIDARG; count 0 keeps everything (the other arguments are still
// checked); a deleted run that leaves the dimension: DISP_E_BADINDEX.
HRESULT PlanInsert(const shape::Extents& from, LONG dimension, LONG index, LONG count, Plan* plan);
HRESULT PlanDelete(const shape::Extents& from, LONG dimension, LONG index, LONG count,
                   bool autoReDim, Plan* plan);
// The single index of Insert and Delete.
inline HRESULT PlanInsert(const shape::Extents& from, LONG dimension, LONG index, Plan* plan) {
    return PlanInsert(from, dimension, index, 1, plan);
}
inline HRESULT PlanDelete(const shape::Extents& from, LONG dimension, LONG index, bool autoReDim,
                          Plan* plan) {
    return PlanDelete(from, dimension, index, 1, autoReDim, plan);
}
HRESULT PlanInsertDimension(const shape::Extents& from, LONG position, LONG lowerBound,
                            LONG upperBound, Plan* plan);
HRESULT PlanDeleteDimension(const shape::Extents& from, LONG dimension, Plan* plan);

// How many old elements survive.
ULONGLONG Survivors(const Plan& plan);

// Runs of elements, as element offsets into the old and the new layout. A
// run is contiguous in both.
struct Run {
    size_t from;
    size_t to;
    size_t length;
};

// The one walk of the survivors: calls visit(Run) for every run, in the old
// layout's storage order, each after the one before (backward: each before
// the one after). Because every per-dimension map keeps the order of the
// indices, the runs keep their order in the new layout too: within one
// buffer, runs that all move down may be moved forwards and runs that all
// move up backwards, and no run overwrites one still to move.
template <class Visit>
void ForEachMove(const Plan& plan, const shape::Layout& from, const shape::Layout& to,
                 bool backward, Visit&& visit);
// Calls visit(offset, length) for every run of dropped old elements, in
// storage order.
template <class Visit>
void ForEachDropped(const Plan& plan, const shape::Layout& from, Visit&& visit);
// Calls visit(offset, length) for every run of new positions that no
// survivor reaches.
template <class Visit>
void ForEachUnfilled(const Plan& plan, const shape::Layout& to, Visit&& visit);

// --- the box walk the three share -------------------------------------------

namespace detail {

// One box of a layout: per dimension, `length` indices starting at an
// offset already counted into `start`, `stride` elements apart. Runs absorb
// leading dimensions while they stay contiguous.
// Only the first `dims` entries are set (a box is made for every call of
// a reshape: appends are made of them).
struct Box {
    UINT dims = 0;
    size_t length[MaxDimensions];
    size_t stride[MaxDimensions];
    size_t start = 0;
};

template <class Visit>
void ForEachRun(const Box& box, Visit&& visit) {
    size_t run = 1;
    UINT m = 0;
    for (; m < box.dims; ++m) {
        if (box.length[m] == 0) return;
        if (box.length[m] == 1) continue;
        if (box.stride[m] != run) break;
        run *= box.length[m];
    }
    for (UINT d = m; d < box.dims; ++d) {
        if (box.length[d] == 0) return;
    }
    size_t at = box.start;
    size_t counter[MaxDimensions];
    for (UINT d = 0; d < box.dims; ++d) counter[d] = 0;
    for (;;) {
        visit(at, run);
        UINT d = m;
        for (; d < box.dims; ++d) {
            if (box.length[d] <= 1) continue;
            if (++counter[d] < box.length[d]) {
                at += box.stride[d];
                break;
            }
            counter[d] = 0;
            at -= (box.length[d] - 1) * box.stride[d];
        }
        if (d == box.dims) return;
    }
}

// An interval of one dimension's indices and whether it is flagged
// (dropped, or receiving nothing).
struct Interval {
    LONG first;
    LONG last;
    bool flagged;
};

struct IntervalAxis {
    UINT count = 0;
    Interval interval[6];
};

// Every box of a layout made of one interval per dimension with at least
// one flagged interval, its runs in storage order.
template <class Visit>
void ForEachFlagged(const shape::Layout& layout, const IntervalAxis* axes, Visit&& visit) {
    const UINT dims = layout.extents.dims;
    if (dims == 0) return;
    UINT choice[MaxDimensions];
    for (UINT d = 0; d < dims; ++d) {
        if (axes[d].count == 0) return;
        choice[d] = 0;
    }
    for (;;) {
        bool flagged = false;
        Box box;
        box.dims = dims;
        for (UINT d = 0; d < dims; ++d) {
            const Interval& part = axes[d].interval[choice[d]];
            flagged = flagged || part.flagged;
            box.length[d] = static_cast<size_t>(static_cast<LONGLONG>(part.last) - part.first + 1);
            box.stride[d] = layout.stride[d];
            box.start += static_cast<size_t>(static_cast<LONGLONG>(part.first) -
                                             layout.extents.lower[d]) *
                         layout.stride[d];
        }
        if (flagged) ForEachRun(box, visit);
        UINT d = 0;
        for (; d < dims; ++d) {
            if (++choice[d] < axes[d].count) break;
            choice[d] = 0;
        }
        if (d == dims) return;
    }
}

IntervalAxis DroppedAxis(const Axis& axis);
void UnfilledAxes(const Plan& plan, IntervalAxis* axes);

// Dimension d and the ones below it, from old offset `at` and new offset
// `otherAt`; dimensions below m form the run.
template <class Visit>
void InOrder(const Plan& plan, const shape::Layout& from, const shape::Layout& to, bool backward,
             UINT d, UINT m, size_t run, size_t at, size_t otherAt, Visit& visit) {
    const Axis& axis = plan.axis[d];
    const size_t stride = from.stride[d];
    const size_t other = axis.to >= 0 ? to.stride[axis.to] : 0;
    for (UINT n = 0; n < axis.parts; ++n) {
        const UINT k = backward ? axis.parts - 1 - n : n;
        const Part& part = axis.part[k];
        if (!part.kept) continue;
        const size_t length = static_cast<size_t>(static_cast<LONGLONG>(part.last) - part.first + 1);
        const size_t start = at + static_cast<size_t>(static_cast<LONGLONG>(part.first) -
                                                      plan.from.lower[d]) * stride;
        const size_t otherStart =
            otherAt + (axis.to >= 0 ? static_cast<size_t>(static_cast<LONGLONG>(part.target) -
                                                          plan.to.lower[axis.to]) * other
                                    : 0);
        if (d == m && stride == run && other == run) {
            visit(Run{start, otherStart, length * run});
            continue;
        }
        for (size_t n2 = 0; n2 < length; ++n2) {
            const size_t i = backward ? length - 1 - n2 : n2;
            if (d == m) {
                visit(Run{start + i * stride, otherStart + i * other, run});
            } else {
                InOrder(plan, from, to, backward, d - 1, m, run, start + i * stride,
                        otherStart + i * other, visit);
            }
        }
    }
}

}  // namespace detail

template <class Visit>
void ForEachMove(const Plan& plan, const shape::Layout& from, const shape::Layout& to,
                 bool backward, Visit&& visit) {
    const UINT dims = plan.from.dims;
    // Without survivors (an empty dimension, where the others may count
    // billions of indices) there is nothing to walk.
    if (dims == 0 || plan.to.dims == 0 || Survivors(plan) == 0) return;
    // Leading dimensions kept whole, where they were and contiguous in both
    // layouts, make up the run.
    size_t run = 1;
    UINT m = 0;
    for (; m < dims; ++m) {
        const Axis& axis = plan.axis[m];
        if (axis.parts != 1 || !axis.part[0].kept) break;
        const Part& part = axis.part[0];
        if (part.first != plan.from.lower[m] || part.last != plan.from.Upper(m)) break;
        if (axis.to >= 0 && part.target != plan.to.lower[axis.to]) break;
        if (plan.from.count[m] == 1) continue;
        if (axis.to < 0 || from.stride[m] != run || to.stride[axis.to] != run) break;
        run *= plan.from.count[m];
    }
    if (m == dims) {
        visit(Run{0, 0, run});
        return;
    }
    detail::InOrder(plan, from, to, backward, dims - 1, m, run, 0, 0, visit);
}

template <class Visit>
void ForEachDropped(const Plan& plan, const shape::Layout& from, Visit&& visit) {
    detail::IntervalAxis axes[MaxDimensions];
    for (UINT d = 0; d < plan.from.dims; ++d) axes[d] = detail::DroppedAxis(plan.axis[d]);
    detail::ForEachFlagged(from, axes, visit);
}

template <class Visit>
void ForEachUnfilled(const Plan& plan, const shape::Layout& to, Visit&& visit) {
    if (plan.to.dims == 0) return;
    if (Survivors(plan) == 0) {
        const size_t all = to.Elements();
        if (all) visit(size_t{0}, all);
        return;
    }
    detail::IntervalAxis axes[MaxDimensions];
    detail::UnfilledAxes(plan, axes);
    detail::ForEachFlagged(to, axes, visit);
}

}  // namespace reshape
