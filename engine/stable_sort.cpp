/*
 * Sorts an array of positions by the keys they refer to, leaving the keys in place. SortPositions
 * sends large sets whose keys all have a bit form to RadixSort, which builds the bits and hands
 * them to RadixPasses; the rest go to MergeSort. SortBits enters RadixPasses directly with bits
 * the caller prepared. Both routes alternate between the caller's array and a scratch one, and
 * copy back if the result ends in scratch. Scratch memory is taken before positions are written,
 * which keeps them intact on failure.
 */
#include "engine/stable_sort.h"

#include <cstring>

#include "engine/scratch.h"

namespace reorder {

namespace {

constexpr size_t kInsertionRun = 24;

// --- by bits ------------------------------------------------------------------

// Four passes of 16 bits, from the lowest; a pass whose digit is the same
// for every key is skipped. Each pass is stable, so the whole is.
HRESULT RadixPasses(uint64_t* bits, size_t count, uint32_t* positions) {
    Scratch<uint64_t> bitsOut;
    Scratch<uint32_t> out;
    Scratch<uint32_t> counts;
    if (!bitsOut.Allocate(count) || !out.Allocate(count) || !counts.Allocate(4 * 65536)) {
        return E_OUTOFMEMORY;
    }
    std::memset(counts.get(), 0, 4 * 65536 * sizeof(uint32_t));
    // One read fills the tables of all four passes. A digit's count does not depend on the order
    // of the keys, so the later tables stay valid after earlier passes have moved them.
    for (size_t k = 0; k < count; ++k) {
        const uint64_t b = bits[k];
        for (int p = 0; p < 4; ++p) ++counts[p * 65536 + ((b >> (16 * p)) & 0xFFFF)];
    }
    uint64_t* from = bits;
    uint64_t* to = bitsOut.get();
    uint32_t* fromPositions = positions;
    uint32_t* toPositions = out.get();
    for (int p = 0; p < 4; ++p) {
        uint32_t* c = counts.get() + p * 65536;
        const int shift = 16 * p;
        // Any key can serve for this test: if the first key's digit occurs count times, all share
        // it. Skipping also skips the swap, so from still names the current data.
        if (c[(from[0] >> shift) & 0xFFFF] == count) continue;
        uint32_t sum = 0;
        // Turns counts into starting slots: 2, 0, 3 become 0, 2, 2.
        for (size_t d = 0; d < 65536; ++d) {
            const uint32_t n = c[d];
            c[d] = sum;
            sum += n;
        }
        for (size_t k = 0; k < count; ++k) {
            // Keys are read in ascending order and each takes the next slot of its digit, so equal
            // digits keep their order. The later passes rely on this to preserve what the lower
            // digits decided.
            const uint32_t at = c[(from[k] >> shift) & 0xFFFF]++;
            to[at] = from[k];
            toPositions[at] = fromPositions[k];
        }
        uint64_t* t = from;
        from = to;
        to = t;
        uint32_t* tp = fromPositions;
        fromPositions = toPositions;
        toPositions = tp;
    }
    // An odd number of completed passes leaves the result in scratch. Only positions are copied
    // back; the bits are not.
    if (fromPositions != positions) std::memcpy(positions, fromPositions, count * sizeof(uint32_t));
    return S_OK;
}

HRESULT RadixSort(const order::Key* keys, size_t count, bool descending, uint32_t* positions) {
    Scratch<uint64_t> bits;
    if (!bits.Allocate(count)) return E_OUTOFMEMORY;
    for (size_t k = 0; k < count; ++k) {
        uint64_t b = 0;
        // Read through positions, so that bits[k] belongs to positions[k] and ties keep the
        // incoming order. The result needs no check, since SortPositions has already tried every
        // key.
        order::RadixOf(keys[positions[k]], &b);
        // Inverting the bits reverses the order yet keeps equal keys equal, so ties stay stable;
        // reversing a finished ascending sort would flip them.
        bits[k] = descending ? ~b : b;
    }
    return RadixPasses(bits.get(), count, positions);
}

// --- by comparison ------------------------------------------------------------

template <bool Descending>
struct Less {
    const order::Key* keys;
    bool operator()(uint32_t a, uint32_t b) const {
        return (Descending ? order::CompareDescending(keys[a], keys[b])
                           : order::Compare(keys[a], keys[b])) < 0;
    }
};

template <class L>
void InsertionSort(uint32_t* at, size_t count, const L& less) {
    for (size_t k = 1; k < count; ++k) {
        const uint32_t v = at[k];
        size_t j = k;
        // The strict comparison stops at an equal key, which keeps the earlier one in front.
        while (j > 0 && less(v, at[j - 1])) {
            at[j] = at[j - 1];
            --j;
        }
        at[j] = v;
    }
}

// Bottom-up: runs sorted by insertion, then merged in pairs, taking from
// the left run on ties.
template <class L>
void MergeSort(uint32_t* positions, uint32_t* spare, size_t count, const L& less) {
    for (size_t start = 0; start < count; start += kInsertionRun) {
        const size_t n = count - start < kInsertionRun ? count - start : kInsertionRun;
        InsertionSort(positions + start, n, less);
    }
    uint32_t* from = positions;
    uint32_t* to = spare;
    for (size_t width = kInsertionRun; width < count; width *= 2) {
        for (size_t left = 0; left < count; left += 2 * width) {
            // Both ends are clamped to count. With 60 positions and width 24, the second pair has
            // left 48 and mid and right 60: a lone run, copied across unmerged. The test mid <
            // right below also keeps from[mid] inside the array.
            const size_t mid = left + width < count ? left + width : count;
            const size_t right = left + 2 * width < count ? left + 2 * width : count;
            size_t i = left, j = mid, o = left;
            // Already in order: one copy.
            if (mid < right && !less(from[mid], from[mid - 1])) {
                std::memcpy(to + left, from + left, (right - left) * sizeof(uint32_t));
                continue;
            }
            while (i < mid && j < right) to[o++] = less(from[j], from[i]) ? from[j++] : from[i++];
            while (i < mid) to[o++] = from[i++];
            while (j < right) to[o++] = from[j++];
        }
        uint32_t* t = from;
        from = to;
        to = t;
    }
    if (from != positions) std::memcpy(positions, from, count * sizeof(uint32_t));
}

}  // namespace

HRESULT SortBits(uint64_t* bits, size_t count, uint32_t* positions) {
    if (count < 2) return S_OK;
    return RadixPasses(bits, count, positions);
}

HRESULT SortPositions(const order::Key* keys, size_t count, bool descending, uint32_t* positions) {
    if (count < 2) return S_OK;
    bool plain = count >= kBitsFrom;
    uint64_t ignored = 0;
    // Stops at the first key without a bit form; a single one sends the whole set to the merge
    // sort.
    for (size_t k = 0; plain && k < count; ++k) plain = order::RadixOf(keys[k], &ignored);
    if (plain) return RadixSort(keys, count, descending, positions);
    Scratch<uint32_t> spare;
    if (!spare.Allocate(count)) return E_OUTOFMEMORY;
    if (descending) {
        MergeSort(positions, spare.get(), count, Less<true>{keys});
    } else {
        MergeSort(positions, spare.get(), count, Less<false>{keys});
    }
    return S_OK;
}

}  // namespace reorder
