// The one model of the reshapes, for every test that checks where elements
// land: a map from index tuple to the tag an element carries, moved by each
// operation as its effect is described and by nothing the engine computes
// (no plan, no run, no offset). Each operation answers what the store
// answers; a refusal leaves the model untouched.
#pragma once

#include <algorithm>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "support/array_model.h"

namespace reshape_model {

using testing_support::Dim;
using testing_support::Index;
using testing_support::Shape;

struct Model {
    bool hasArray = true;
    Shape shape;
    std::map<Index, std::string> tags;  // positions not listed are empty

    LONG Dims() const { return hasArray ? static_cast<LONG>(shape.size()) : 0; }
};

// What a tagged array holds now.
inline Model ModelOf(SAFEARRAY* array) {
    Model m;
    m.hasArray = array != nullptr;
    m.shape = testing_support::ShapeOf(array);
    for (const auto& [index, text] : testing_support::Contents(array)) {
        if (text != "<empty>") m.tags[index] = text;
    }
    return m;
}

inline LONGLONG CountOf(const Dim& d) { return static_cast<LONGLONG>(d.upper) - d.lower + 1; }

inline bool Inside(const Index& at, const Shape& shape) {
    if (at.size() != shape.size()) return false;
    for (size_t d = 0; d < shape.size(); ++d) {
        if (at[d] < shape[d].lower || at[d] > shape[d].upper) return false;
    }
    return true;
}

inline bool HasElements(const Shape& shape) {
    for (const Dim& d : shape) {
        if (CountOf(d) == 0) return false;
    }
    return !shape.empty();
}

// Whether an array of this shape may exist: every count from 0 to 2^31 - 1,
// an upper bound up to 2^31 - 1, and (unless a dimension is empty)
// a storage size that fits in 32 bits.
inline bool ShapeFits(const std::vector<std::pair<LONGLONG, LONGLONG>>& lowerAndCount) {
    bool empty = false;
    for (const auto& [lower, count] : lowerAndCount) {
        if (count < 0 || count > 0x7FFFFFFF || lower + count - 1 > 0x7FFFFFFF) return false;
        empty = empty || count == 0;
    }
    if (empty) return true;
    unsigned long long total = 1;
    for (const auto& dim : lowerAndCount) {
        total *= static_cast<unsigned long long>(dim.second);
        if (total > 0xFFFFFFFFull / sizeof(VARIANT)) return false;
    }
    return true;
}

inline bool ShapeFits(const Shape& shape) {
    std::vector<std::pair<LONGLONG, LONGLONG>> dims;
    for (const Dim& d : shape) dims.emplace_back(d.lower, CountOf(d));
    return ShapeFits(dims);
}

// ReDim (Preserve) to (lower, upper) bounds, read and converted already.
inline HRESULT ReDim(Model& m, const std::vector<std::pair<LONG, LONG>>& bounds) {
    if (bounds.size() > MaxDimensions) return DISP_E_BADINDEX;
    if (bounds.empty()) return E_FAIL;
    Shape fresh;
    std::vector<std::pair<LONGLONG, LONGLONG>> dims;
    for (const auto& [lower, upper] : bounds) {
        dims.emplace_back(lower, static_cast<LONGLONG>(upper) - lower + 1);
        fresh.push_back(Dim{lower, upper});
    }
    if (!ShapeFits(dims)) return E_FAIL;
    std::map<Index, std::string> moved;
    if (m.hasArray) {
        const size_t oldDims = m.shape.size();
        const size_t newDims = fresh.size();
        for (const auto& [from, tag] : m.tags) {
            // Of the old elements that share the kept indices, the one at the
            // upper bounds of the dropped dimensions survives.
            bool survives = true;
            for (size_t d = newDims; d < oldDims; ++d) survives &= from[d] == m.shape[d].upper;
            if (!survives) continue;
            Index to(from.begin(), from.begin() + static_cast<long>(std::min(oldDims, newDims)));
            for (size_t d = oldDims; d < newDims; ++d) to.push_back(fresh[d].lower);
            if (Inside(to, fresh)) moved[to] = tag;
        }
    }
    m = Model{true, fresh, moved};
    return S_OK;
}

inline HRESULT InsertIndex(Model& m, LONG dimension, LONG index) {
    if (dimension < 1 || dimension > m.Dims()) return DISP_E_BADINDEX;
    const size_t d = static_cast<size_t>(dimension - 1);
    const Dim old = m.shape[d];
    if (index < old.lower) return DISP_E_BADINDEX;
    const LONGLONG newUpper = std::max<LONGLONG>(static_cast<LONGLONG>(old.upper) + 1, index);
    std::vector<std::pair<LONGLONG, LONGLONG>> dims;
    for (size_t k = 0; k < m.shape.size(); ++k) {
        dims.emplace_back(m.shape[k].lower, k == d ? newUpper - old.lower + 1 : CountOf(m.shape[k]));
    }
    if (!ShapeFits(dims)) return DISP_E_BADINDEX;
    m.shape[d].upper = static_cast<LONG>(newUpper);
    std::map<Index, std::string> moved;
    for (const auto& [from, tag] : m.tags) {
        Index to = from;
        if (to[d] >= index) ++to[d];
        moved[to] = tag;
    }
    m.tags = moved;
    return S_OK;
}

inline HRESULT DeleteIndex(Model& m, LONG dimension, LONG index, bool autoReDim) {
    if (dimension < 1 || dimension > m.Dims()) return DISP_E_BADINDEX;
    const size_t d = static_cast<size_t>(dimension - 1);
    if (index < m.shape[d].lower || index > m.shape[d].upper) return DISP_E_BADINDEX;
    std::map<Index, std::string> moved;
    if (CountOf(m.shape[d]) == 1) {
        if (!autoReDim) {
            m = Model{false, {}, {}};
            return S_OK;
        }
        if (m.shape.size() == 1) return DISP_E_BADINDEX;
        Shape fresh = m.shape;
        fresh.erase(fresh.begin() + static_cast<long>(d));
        if (!ShapeFits(fresh)) return DISP_E_BADINDEX;
        m.shape = fresh;
        for (const auto& [from, tag] : m.tags) {
            Index to = from;
            to.erase(to.begin() + static_cast<long>(d));
            moved[to] = tag;
        }
    } else {
        --m.shape[d].upper;
        for (const auto& [from, tag] : m.tags) {
            if (from[d] == index) continue;
            Index to = from;
            if (to[d] > index) --to[d];
            moved[to] = tag;
        }
    }
    m.tags = moved;
    return S_OK;
}

inline HRESULT InsertDimension(Model& m, LONG position, LONG lower, LONG upper) {
    const LONG dims = m.Dims();
    if (dims >= MaxDimensions) return DISP_E_BADINDEX;
    LONG p = position == 0 ? 1 : position;
    if (!m.hasArray) {
        p = 1;
    } else if (p < 1 || p > dims) {
        p = dims + 1;
    }
    Shape fresh = m.hasArray ? m.shape : Shape{};
    fresh.insert(fresh.begin() + (p - 1), Dim{lower, upper});
    if (CountOf(Dim{lower, upper}) < 0 || !ShapeFits(fresh)) return DISP_E_BADINDEX;
    // An index-less dimension leaves no place for the old elements, nor for
    // the one position that a store without array starts from.
    const bool oldHasElements = !m.hasArray || HasElements(m.shape);
    if (CountOf(Dim{lower, upper}) == 0 && oldHasElements) return DISP_E_BADINDEX;
    std::map<Index, std::string> moved;
    for (const auto& [from, tag] : m.tags) {
        Index to = from;
        to.insert(to.begin() + (p - 1), lower);
        moved[to] = tag;
    }
    m = Model{true, fresh, moved};
    return S_OK;
}

inline HRESULT DeleteDimension(Model& m, LONG dimension) {
    if (dimension < 1 || dimension > m.Dims() || m.Dims() == 1) return DISP_E_BADINDEX;
    const size_t d = static_cast<size_t>(dimension - 1);
    const LONG lower = m.shape[d].lower;
    Shape fresh = m.shape;
    fresh.erase(fresh.begin() + static_cast<long>(d));
    // Without an empty dimension, the others may be more than an array holds.
    if (!ShapeFits(fresh)) return DISP_E_BADINDEX;
    std::map<Index, std::string> moved;
    for (const auto& [from, tag] : m.tags) {
        if (from[d] != lower) continue;
        Index to = from;
        to.erase(to.begin() + static_cast<long>(d));
        moved[to] = tag;
    }
    m = Model{true, fresh, moved};
    return S_OK;
}

}  // namespace reshape_model
