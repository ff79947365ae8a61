// Sort, Find and Search over the lines of a view.
#include "engine/reorder.h"
#include "engine/reorder_keys.h"
#include "engine/stable_sort.h"
#include "platform/result.h"

namespace reorder {

bool LineOf(const View& view, UINT d, LONG other, Line* line) {
    const shape::Extents& e = view.layout.extents;
    size_t offset = 0;
    if (e.dims == 2) {
        const UINT o = 1 - d;
        const LONGLONG step = static_cast<LONGLONG>(other) - e.lower[o];
        if (step < 0 || step >= static_cast<LONGLONG>(e.count[o])) return false;
        offset = static_cast<size_t>(step) * view.layout.stride[o];
    }
    line->first = view.elements + offset;
    line->stride = view.layout.stride[d];
    line->count = e.count[d];
    line->lower = e.lower[d];
    return true;
}

namespace {

// A long line of plain numbers (the common sort) is read straight into the
// bits a radix sort takes, without keys kept for every element; *sorted
// false when some element is anything else.
HRESULT SortByBits(const Line& line, bool descending, uint32_t* positions, bool* sorted) {
    *sorted = false;
    if (line.count < kBitsFrom) return S_OK;
    Scratch<uint64_t> bits;
    if (!bits.Allocate(line.count)) return E_OUTOFMEMORY;
    for (size_t k = 0; k < line.count; ++k) {
        const VARIANT& v = line.first[positions[k] * line.stride];
        order::Key key;
        uint64_t b = 0;
        if (FAILED(order::KeyOf(v, &key)) || !order::RadixOf(key, &b)) return S_OK;
        bits[k] = descending ? ~b : b;
    }
    RETURN_IF_FAILED(SortBits(bits.get(), line.count, positions));
    *sorted = true;
    return S_OK;
}

}  // namespace

HRESULT Sort(const View& view, const SortRequest& request) {
    const shape::Extents& e = view.layout.extents;
    if (e.dims < 1 || e.dims > 2 || request.d >= e.dims || request.keyCount == 0) return DISP_E_BADINDEX;
    // No line to sort by: nothing is read, nothing moves.
    if (e.dims == 2 && e.count[1 - request.d] == 0) return S_OK;
    // Every key names a line before anything is read, even on an empty one.
    Line line;
    for (size_t k = 0; k < request.keyCount; ++k) {
        if (!LineOf(view, request.d, e.dims == 2 ? request.keys[k] : 0, &line)) return DISP_E_BADINDEX;
    }
    if (e.Total() == 0) return S_OK;
    const size_t count = e.count[request.d];
    Scratch<uint32_t> positions;
    if (!positions.Allocate(count)) return E_OUTOFMEMORY;
    for (size_t k = 0; k < count; ++k) positions[k] = static_cast<uint32_t>(k);
    // The last key first, each pass stable: the first key decides, the
    // next ones break its ties. Only positions move until the end.
    for (size_t n = request.keyCount; n-- > 0;) {
        LineOf(view, request.d, e.dims == 2 ? request.keys[n] : 0, &line);
        bool sorted = false;
        RETURN_IF_FAILED(SortByBits(line, request.descending[n], positions.get(), &sorted));
        if (sorted) continue;
        LineKeys keys;
        RETURN_IF_FAILED(keys.Build(line, request.comparison));
        RETURN_IF_FAILED(SortPositions(keys.get(), count, request.descending[n], positions.get()));
    }
    return Permute(view, request.d, positions.get());
}

namespace {

// The key of the element at a line's position, for a search: an element
// without a place in the order has none (false).
class ElementKeys {
public:
    explicit ElementKeys(order::Comparison comparison) : comparison_(comparison) {}
    HRESULT Of(const VARIANT& element, bool* placed) {
        const HRESULT hr = key_.Make(element, comparison_);
        *placed = SUCCEEDED(hr);
        if (hr == DISP_E_TYPEMISMATCH || hr == DISP_E_BADVARTYPE || hr == E_INVALIDARG) return S_OK;
        return hr;
    }
    const order::Key& key() const { return key_.key(); }

private:
    order::Comparison comparison_;
    ValueKey key_;
};

}  // namespace

HRESULT Find(const Line& line, const VARIANT& value, order::Comparison comparison, bool* found,
             LONG* index) {
    ValueKey wanted;
    RETURN_IF_FAILED(wanted.Make(value, comparison));
    const order::Key& w = wanted.key();
    *found = false;
    // A plain number against Doubles: the common search, read in place.
    const bool plainDouble = w.rank == order::kNumber && !w.rational;
    const double number = w.value;
    ElementKeys element(comparison);
    for (size_t k = 0; k < line.count; ++k) {
        if (plainDouble) {
            // The run of other Doubles in one tight loop, as a loop of the
            // caller's own would read them.
            const VARIANT* at = line.first + k * line.stride;
            while (k < line.count && V_VT(at) == VT_R8 && V_R8(at) != number) {
                ++k;
                at += line.stride;
            }
            if (k == line.count) break;
        }
        const VARIANT& v = line.first[k * line.stride];
        // A Double the loop above stopped at is equal; anything else is
        // compared by its key.
        if (!plainDouble || V_VT(&v) != VT_R8) {
            // A string meets a number only as a string: its key is not made.
            if (w.rank != order::kString && V_VT(&v) == VT_BSTR) continue;
            bool placed = false;
            RETURN_IF_FAILED(element.Of(v, &placed));
            if (!placed || order::Compare(element.key(), w) != 0) continue;
        }
        *found = true;
        *index = static_cast<LONG>(line.lower + static_cast<LONGLONG>(k));
        return S_OK;
    }
    return S_OK;
}

HRESULT Search(const Line& line, const VARIANT& value, order::Comparison comparison, LONG* index) {
    ValueKey wanted;
    RETURN_IF_FAILED(wanted.Make(value, comparison));
    ElementKeys element(comparison);
    size_t low = 0;
    size_t high = line.count;
    while (low < high) {
        const size_t mid = low + (high - low) / 2;
        bool placed = false;
        RETURN_IF_FAILED(element.Of(line.first[mid * line.stride], &placed));
        if (placed && order::Compare(element.key(), wanted.key()) < 0) {
            low = mid + 1;
        } else {
            high = mid;
        }
    }
    *index = static_cast<LONG>(line.lower + static_cast<LONGLONG>(low));
    return S_OK;
}

}  // namespace reorder
