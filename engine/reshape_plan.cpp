#include "engine/reshape_plan.h"

#include <algorithm>

namespace reshape {

namespace {

void AddPart(Axis& axis, LONGLONG first, LONGLONG last, bool kept, LONGLONG target) {
    if (last < first) return;
    Part& part = axis.part[axis.parts++];
    part.first = static_cast<LONG>(first);
    part.last = static_cast<LONG>(last);
    part.kept = kept;
    part.target = static_cast<LONG>(target);
}

// A dimension that keeps every index where it is, in new dimension `to`.
Axis Identity(const shape::Extents& from, UINT d, int to) {
    Axis axis;
    axis.to = to;
    AddPart(axis, from.lower[d], from.Upper(d), true, from.lower[d]);
    return axis;
}

// Every dimension kept where it is, except that entry `skip` (if any) and
// the dimensions after it change place by `shift`.
void Identities(Plan& plan, UINT skip, int shift) {
    for (UINT d = 0; d < plan.from.dims; ++d) {
        if (d == skip) continue;
        plan.axis[d] = Identity(plan.from, d, static_cast<int>(d) + (d > skip ? shift : 0));
    }
}

void AddInterval(detail::IntervalAxis& axis, LONGLONG first, LONGLONG last, bool flagged) {
    if (last < first) return;
    axis.interval[axis.count++] = {static_cast<LONG>(first), static_cast<LONG>(last), flagged};
}

}  // namespace

Plan PlanReDim(const shape::Extents& from, const shape::Extents& to) {
    Plan plan;
    plan.from = from;
    plan.to = to;
    // A new shape without elements (an empty dimension, perhaps one the old
    // shape did not have) keeps none.
    const bool keepsNone = to.Total() == 0;
    for (UINT d = 0; d < from.dims; ++d) {
        Axis& axis = plan.axis[d];
        const LONGLONG lower = from.lower[d];
        const LONGLONG upper = from.Upper(d);
        if (d < to.dims) axis.to = static_cast<int>(d);
        if (from.count[d] == 0) continue;  // an empty array: nothing survives or goes
        if (keepsNone) {
            AddPart(axis, lower, upper, false, 0);
            continue;
        }
        if (d >= to.dims) {
            // Old elements that differ only in dimensions the new shape drops
            // meet on one new element; the one at the dropped dimensions'
            // upper bounds is kept, as moving each in turn over the one
            // before would leave it.
            AddPart(axis, lower, upper - 1, false, 0);
            AddPart(axis, upper, upper, true, 0);
            continue;
        }
        // The indices both shapes have keep their place.
        const LONGLONG first = std::max<LONGLONG>(lower, to.lower[d]);
        const LONGLONG last = std::min<LONGLONG>(upper, to.Upper(d));
        if (last < first) {
            AddPart(axis, lower, upper, false, 0);
            continue;
        }
        AddPart(axis, lower, first - 1, false, 0);
        AddPart(axis, first, last, true, first);
        AddPart(axis, last + 1, upper, false, 0);
    }
    return plan;
}

HRESULT PlanInsert(const shape::Extents& from, LONG dimension, LONG index, LONG count, Plan* plan) {
    if (dimension < 1 || static_cast<ULONG>(dimension) > from.dims) return DISP_E_BADINDEX;
    if (count < 0) return E_INVALIDARG;
    const UINT d = static_cast<UINT>(dimension - 1);
    const LONG lower = from.lower[d];
    // Below the lower bound there is no slice to open: the elements would be
    // shifted into positions that are not theirs.
    if (index < lower) return DISP_E_BADINDEX;

    Plan made;
    made.from = from;
    made.to = from;
    Identities(made, d, 0);
    // Nothing opened: every index stays.
    if (count == 0) {
        made.axis[d] = Identity(from, d, static_cast<int>(d));
        *plan = made;
        return S_OK;
    }
    // An index beyond the end extends the dimension up to and including it;
    // the first slice opened is then the one at upper + 1, and each further
    // one adds one more, as that many single inserts at the index would.
    const LONGLONG oneAbove = static_cast<LONGLONG>(from.Upper(d)) + 1;
    const LONGLONG newUpper = std::max<LONGLONG>(oneAbove, index) + count - 1;
    if (!shape::SetBound(made.to, d, lower, newUpper - lower + 1) || !shape::Fits(made.to)) {
        return DISP_E_BADINDEX;
    }
    const LONGLONG opened = std::min<LONGLONG>(index, oneAbove);
    Axis& axis = made.axis[d];
    axis.to = static_cast<int>(d);
    AddPart(axis, lower, opened - 1, true, lower);
    AddPart(axis, opened, oneAbove - 1, true, opened + count);
    *plan = made;
    return S_OK;
}

HRESULT PlanDelete(const shape::Extents& from, LONG dimension, LONG index, LONG count,
                   bool autoReDim, Plan* plan) {
    if (dimension < 1 || static_cast<ULONG>(dimension) > from.dims) return DISP_E_BADINDEX;
    if (count < 0) return E_INVALIDARG;
    const UINT d = static_cast<UINT>(dimension - 1);
    const LONG lower = from.lower[d];
    if (index < lower || index > from.Upper(d)) return DISP_E_BADINDEX;
    // The deleted run lies within the dimension.
    const LONGLONG end = static_cast<LONGLONG>(index) + count - 1;  // the run's last index
    if (end > from.Upper(d)) return DISP_E_BADINDEX;

    Plan made;
    made.from = from;
    made.to = from;
    if (count == 0) {
        Identities(made, d, 0);
        made.axis[d] = Identity(from, d, static_cast<int>(d));
        *plan = made;
        return S_OK;
    }
    if (static_cast<ULONGLONG>(count) == from.count[d]) {
        if (!autoReDim) {
            // The dimension lost its last index and the array goes with it.
            made.to = shape::Extents{};
            for (UINT k = 0; k < from.dims; ++k) {
                AddPart(made.axis[k], from.lower[k], from.Upper(k), false, 0);
            }
            *plan = made;
            return S_OK;
        }
        // The dimension goes. Single deletes at the index would leave the
        // run's last index for the last of them, which then removes the
        // dimension and keeps what lay there. A store keeps at least one
        // dimension.
        if (from.dims == 1) return DISP_E_BADINDEX;
        shape::RemoveDimension(made.to, d);
        if (!shape::Fits(made.to)) return DISP_E_BADINDEX;
        Identities(made, d, -1);
        AddPart(made.axis[d], index, end - 1, false, 0);
        AddPart(made.axis[d], end, end, true, 0);
        *plan = made;
        return S_OK;
    }
    made.to.count[d] -= static_cast<ULONG>(count);
    Identities(made, d, 0);
    Axis& axis = made.axis[d];
    axis.to = static_cast<int>(d);
    AddPart(axis, lower, static_cast<LONGLONG>(index) - 1, true, lower);
    AddPart(axis, index, end, false, 0);
    AddPart(axis, end + 1, from.Upper(d), true, index);
    *plan = made;
    return S_OK;
}

HRESULT PlanInsertDimension(const shape::Extents& from, LONG position, LONG lowerBound,
                            LONG upperBound, Plan* plan) {
    if (from.dims >= static_cast<UINT>(MaxDimensions)) return DISP_E_BADINDEX;
    // Every position is accepted: 0 means the first, anything beyond the last
    // dimension (every negative number included) appends.
    const bool hasArray = from.dims > 0;
    ULONG p = position == 0 ? 1 : static_cast<ULONG>(position);
    if (!hasArray) {
        p = 1;
    } else if (p > from.dims) {
        p = from.dims + 1;
    }
    const UINT entry = static_cast<UINT>(p - 1);

    Plan made;
    made.from = from;
    made.to = from;
    shape::OpenDimension(made.to, entry);
    const LONGLONG count = static_cast<LONGLONG>(upperBound) - lowerBound + 1;
    if (!shape::SetBound(made.to, entry, lowerBound, count) || !shape::Fits(made.to)) {
        return DISP_E_BADINDEX;
    }
    // A new dimension without an index leaves no place for the old elements,
    // nor for the one position a store without array is given.
    if (count == 0 && (!hasArray || from.Total() > 0)) return DISP_E_BADINDEX;
    // The old elements all land at the new dimension's lower bound.
    for (UINT d = 0; d < from.dims; ++d) {
        made.axis[d] = Identity(from, d, static_cast<int>(d < entry ? d : d + 1));
    }
    *plan = made;
    return S_OK;
}

HRESULT PlanDeleteDimension(const shape::Extents& from, LONG dimension, Plan* plan) {
    if (dimension < 1 || static_cast<ULONG>(dimension) > from.dims) return DISP_E_BADINDEX;
    const UINT entry = static_cast<UINT>(dimension - 1);
    Plan made;
    made.from = from;
    made.to = from;
    shape::RemoveDimension(made.to, entry);
    // A store keeps at least one dimension; without the deleted one, an empty
    // array may describe more elements than any array holds.
    if (made.to.dims == 0 || !shape::Fits(made.to)) return DISP_E_BADINDEX;
    Identities(made, entry, -1);
    // Only the elements at the deleted dimension's lower bound survive; when
    // that dimension has no index, there are none.
    const LONGLONG lower = from.lower[entry];
    if (from.count[entry] > 0) AddPart(made.axis[entry], lower, lower, true, 0);
    AddPart(made.axis[entry], lower + 1, from.Upper(entry), false, 0);
    *plan = made;
    return S_OK;
}

ULONGLONG Survivors(const Plan& plan) {
    if (plan.from.dims == 0 || plan.to.dims == 0) return 0;
    ULONGLONG product = 1;
    for (UINT d = 0; d < plan.from.dims; ++d) {
        ULONGLONG kept = 0;
        for (UINT k = 0; k < plan.axis[d].parts; ++k) {
            const Part& part = plan.axis[d].part[k];
            if (part.kept) kept += static_cast<ULONGLONG>(static_cast<LONGLONG>(part.last) - part.first + 1);
        }
        product *= kept;
        if (product == 0) return 0;
    }
    return product;
}

namespace detail {

IntervalAxis DroppedAxis(const Axis& axis) {
    IntervalAxis out;
    for (UINT k = 0; k < axis.parts; ++k) {
        const Part& part = axis.part[k];
        AddInterval(out, part.first, part.last, !part.kept);
    }
    return out;
}

void UnfilledAxes(const Plan& plan, IntervalAxis* axes) {
    for (UINT n = 0; n < plan.to.dims; ++n) {
        IntervalAxis& out = axes[n];
        out = IntervalAxis{};
        if (plan.to.count[n] == 0) continue;  // an empty array has nothing to fill
        const LONGLONG lower = plan.to.lower[n];
        const LONGLONG upper = plan.to.Upper(n);
        const Axis* source = nullptr;
        for (UINT d = 0; d < plan.from.dims; ++d) {
            if (plan.axis[d].to == static_cast<int>(n)) source = &plan.axis[d];
        }
        if (!source) {
            AddInterval(out, lower, lower, false);
            AddInterval(out, lower + 1, upper, true);
            continue;
        }
        // Kept parts arrive in increasing order of target.
        LONGLONG next = lower;
        for (UINT k = 0; k < source->parts; ++k) {
            const Part& part = source->part[k];
            if (!part.kept) continue;
            const LONGLONG first = part.target;
            const LONGLONG last = first + (static_cast<LONGLONG>(part.last) - part.first);
            AddInterval(out, next, first - 1, true);
            AddInterval(out, first, last, false);
            next = last + 1;
        }
        AddInterval(out, next, upper, true);
    }
}

}  // namespace detail

}  // namespace reshape
