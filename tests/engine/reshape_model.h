// A plain model of where each element of an array must land after a
// reshape, written from the effect of each operation and nothing else: a map
// from index tuple to the tag the element carries.
#pragma once

#include <algorithm>
#include <map>
#include <string>

#include "support/array_model.h"

namespace reshape_model {

using testing_support::Dim;
using testing_support::Index;
using testing_support::Shape;

// Each key in tags has one entry per dimension of shape, in the same order, so every operation
// below must change shape and keys together.
struct Model {
    bool hasArray = true;
    Shape shape;
    std::map<Index, std::string> tags;  // positions not listed are empty
};

// What a tagged array holds now.
inline Model ModelOf(SAFEARRAY* array) {
    Model m;
    m.hasArray = array != nullptr;
    m.shape = testing_support::ShapeOf(array);
    for (const auto& [index, text] : testing_support::Contents(array)) {
        // Empty elements are left out, so a key's presence alone means that something must be
        // found there.
        if (text != "<empty>") m.tags[index] = text;
    }
    return m;
}

// Each operation answers false when it refuses; the model is then untouched.

inline bool InsertIndex(Model& m, LONG dimension, LONG index) {
    if (!m.hasArray || dimension < 1 || dimension > static_cast<LONG>(m.shape.size())) return false;
    Dim& dim = m.shape[dimension - 1];
    if (index < dim.lower) return false;
    const LONG oldUpper = dim.upper;
    // An index inside the bounds or just past them adds one position, one further out stretches up
    // to it: with 1..4, indices 2 and 5 both give 1..5, and 7 gives 1..7.
    dim.upper = std::max(oldUpper + 1, index);
    std::map<Index, std::string> moved;
    for (const auto& [from, tag] : m.tags) {
        Index at = from;
        if (index <= oldUpper && at[dimension - 1] >= index) ++at[dimension - 1];
        moved[at] = tag;
    }
    m.tags = moved;
    return true;
}

inline bool DeleteIndex(Model& m, LONG dimension, LONG index, bool autoReDim) {
    if (!m.hasArray || dimension < 1 || dimension > static_cast<LONG>(m.shape.size())) return false;
    Dim& dim = m.shape[dimension - 1];
    if (index < dim.lower || index > dim.upper) return false;
    std::map<Index, std::string> moved;
    // When the dimension has one index left, either the whole array goes, which counts as success,
    // or just the dimension does, which is refused if it is the only one.
    if (dim.lower == dim.upper) {
        if (!autoReDim) {
            m = Model{false, {}, {}};
            return true;
        }
        if (m.shape.size() == 1) return false;
        m.shape.erase(m.shape.begin() + (dimension - 1));
        // Every key holds the same value in the erased dimension, so two keys can't become equal
        // here.
        for (const auto& [from, tag] : m.tags) {
            Index at = from;
            at.erase(at.begin() + (dimension - 1));
            moved[at] = tag;
        }
    } else {
        --dim.upper;
        for (const auto& [from, tag] : m.tags) {
            Index at = from;
            LONG& i = at[dimension - 1];
            if (i == index) continue;
            if (i > index) --i;
            moved[at] = tag;
        }
    }
    m.tags = moved;
    return true;
}

inline bool InsertDimension(Model& m, LONG position, LONG lower, LONG upper) {
    const LONG dims = static_cast<LONG>(m.shape.size());
    if (dims == 10) return false;
    LONG p = position == 0 ? 1 : position;
    if (!m.hasArray) p = 1;
    // With two dimensions, positions -1, 3 and 4 all append as the third; 0 was already turned
    // into 1.
    if (p < 0 || p > dims) p = dims + 1;
    m.shape.insert(m.shape.begin() + (p - 1), Dim{lower, upper});
    std::map<Index, std::string> moved;
    for (const auto& [from, tag] : m.tags) {
        Index at = from;
        at.insert(at.begin() + (p - 1), lower);
        moved[at] = tag;
    }
    m.tags = moved;
    m.hasArray = true;
    return true;
}

inline bool DeleteDimension(Model& m, LONG dimension) {
    if (!m.hasArray || dimension < 1 || dimension > static_cast<LONG>(m.shape.size())) return false;
    if (m.shape.size() == 1) return false;
    // Read before the erase, after which this slot belongs to the next dimension or to none.
    const LONG lower = m.shape[dimension - 1].lower;
    m.shape.erase(m.shape.begin() + (dimension - 1));
    std::map<Index, std::string> moved;
    for (const auto& [from, tag] : m.tags) {
        Index at = from;
        // Only elements at the lower bound survive, which also keeps the shortened keys distinct.
        if (at[dimension - 1] != lower) continue;
        at.erase(at.begin() + (dimension - 1));
        moved[at] = tag;
    }
    m.tags = moved;
    return true;
}

}  // namespace reshape_model
