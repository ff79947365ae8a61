// The moves of a reorder: a permutation, a reversal or a transposition of
// whole indices, done on the VARIANTs' bits.
#include <cstring>

#include "engine/reorder.h"
#include "engine/scratch.h"

namespace reorder {

namespace {

// The loops that move single elements are compiled for SSE2 in the 32-bit
// build, as the mover's are (reshape_apply.cpp): a VARIANT is then one
// 16-byte move instead of four 4-byte ones.
#if defined(__i386__)
#define REORDER_SSE2 __attribute__((target("sse2")))
#else
#define REORDER_SSE2
#endif

REORDER_SSE2 inline void Move(VARIANT* to, const VARIANT* from, size_t count) {
    std::memcpy(static_cast<void*>(to), from, count * sizeof(VARIANT));
}

// Entry d splits the elements into `outer` blocks of `count` runs of
// `inner` elements each.
struct Split {
    size_t inner;
    size_t count;
    size_t outer;
};

Split SplitAt(const shape::Layout& layout, UINT d) {
    const size_t inner = layout.stride[d];
    const size_t count = layout.extents.count[d];
    const size_t block = inner * count;
    return {inner, count, block ? layout.Elements() / block : 0};
}

// Swaps two runs that do not overlap, element by element: each read once
// and written once.
REORDER_SSE2 void SwapRuns(VARIANT* a, VARIANT* b, size_t count) {
    for (size_t k = 0; k < count; ++k) {
        VARIANT t;
        Move(&t, a + k, 1);
        Move(a + k, b + k, 1);
        Move(b + k, &t, 1);
    }
}

// A 64-bit VARIANT (24 bytes) straddles cache lines: a transpose that
// swaps single elements down a column touches two lines for many of them,
// and took a fifth longer in Plexum64 than one that swaps blocks of 4 x 4,
// row by row. A 16-byte VARIANT fills lines evenly, and single swaps were
// as fast or faster in Plexum32.
constexpr bool kTilesByBlocks = sizeof(VARIANT) > 16;
constexpr size_t kBlock = 4;

// In an n x n matrix m (element (i, j) at m[i + n * j]), swaps the block of
// kBlock x kBlock at rows a.., columns b.. with its mirror at rows b..,
// columns a.., transposing both: the block's rows are read and written
// whole, through a copy of one on the stack.
REORDER_SSE2 void SwapBlocks(VARIANT* m, size_t n, size_t a, size_t b) {
    VARIANT held[kBlock][kBlock];
    for (size_t r = 0; r < kBlock; ++r) Move(held[r], m + a + n * (b + r), kBlock);
    for (size_t r = 0; r < kBlock; ++r) {
        VARIANT* row = m + a + n * (b + r);
        for (size_t k = 0; k < kBlock; ++k) Move(row + k, m + b + r + n * (a + k), 1);
    }
    for (size_t k = 0; k < kBlock; ++k) {
        VARIANT* row = m + b + n * (a + k);
        for (size_t r = 0; r < kBlock; ++r) Move(row + r, &held[r][k], 1);
    }
}

// Swaps the tile of rows [i0, i1), columns [j0, j1) with its mirror, the two
// apart (i1 <= j0): block by block, what is left at the edges one by one.
REORDER_SSE2 void SwapTiles(VARIANT* m, size_t n, size_t i0, size_t i1, size_t j0, size_t j1) {
    for (size_t a = i0; a < i1; a += kBlock) {
        const size_t a1 = a + kBlock < i1 ? a + kBlock : i1;
        for (size_t b = j0; b < j1; b += kBlock) {
            const size_t b1 = b + kBlock < j1 ? b + kBlock : j1;
            if (a1 - a == kBlock && b1 - b == kBlock) {
                SwapBlocks(m, n, a, b);
                continue;
            }
            for (size_t i = a; i < a1; ++i) {
                for (size_t j = b; j < b1; ++j) {
                    VARIANT t;
                    Move(&t, m + i + n * j, 1);
                    Move(m + i + n * j, m + j + n * i, 1);
                    Move(m + j + n * i, &t, 1);
                }
            }
        }
    }
}

}  // namespace

REORDER_SSE2 HRESULT Permute(const View& view, UINT d, const uint32_t* positions) {
    const Split s = SplitAt(view.layout, d);
    if (s.outer == 0 || s.count < 2) return S_OK;
    if (s.inner == 1) {
        // Single elements: each block gathered in order into a copy (one
        // random read per element, the writes in a stream), then put back.
        Scratch<VARIANT> block;
        if (!block.Allocate(s.count)) return E_OUTOFMEMORY;
        for (size_t b = 0; b < s.outer; ++b) {
            VARIANT* at = view.elements + b * s.count;
            for (size_t k = 0; k < s.count; ++k) Move(&block[k], &at[positions[k]], 1);
            Move(at, block.get(), s.count);
        }
        return S_OK;
    }
    // Runs: in place, each cycle of the permutation followed once per block:
    // a chunk of the run at the cycle's start is held aside, every other
    // moves once, into the place the one before it left. Only the marks of
    // the cycles already done take memory.
    Scratch<uint8_t> done;
    if (!done.Allocate(s.count)) return E_OUTOFMEMORY;
    constexpr size_t kChunk = 32;
    VARIANT held[kChunk];
    for (size_t b = 0; b < s.outer; ++b) {
        VARIANT* at = view.elements + b * s.count * s.inner;
        std::memset(done.get(), 0, s.count);
        for (size_t start = 0; start < s.count; ++start) {
            if (done[start]) continue;
            if (positions[start] == start) {
                done[start] = 1;
                continue;
            }
            for (size_t c = 0; c < s.inner; c += kChunk) {
                const size_t n = s.inner - c < kChunk ? s.inner - c : kChunk;
                Move(held, at + start * s.inner + c, n);
                size_t k = start;
                for (;;) {
                    const size_t from = positions[k];
                    if (from == start) {
                        Move(at + k * s.inner + c, held, n);
                        break;
                    }
                    Move(at + k * s.inner + c, at + from * s.inner + c, n);
                    k = from;
                }
            }
            for (size_t k = start; !done[k]; k = positions[k]) done[k] = 1;
        }
    }
    return S_OK;
}

REORDER_SSE2 void Reverse(const View& view, UINT d) {
    const Split s = SplitAt(view.layout, d);
    if (s.outer == 0 || s.count < 2) return;
    for (size_t b = 0; b < s.outer; ++b) {
        VARIANT* at = view.elements + b * s.count * s.inner;
        if (s.inner == 1) {
            for (size_t i = 0, j = s.count - 1; i < j; ++i, --j) {
                VARIANT t;
                Move(&t, &at[i], 1);
                Move(&at[i], &at[j], 1);
                Move(&at[j], &t, 1);
            }
            continue;
        }
        for (size_t i = 0, j = s.count - 1; i < j; ++i, --j) {
            SwapRuns(at + i * s.inner, at + j * s.inner, s.inner);
        }
    }
}

REORDER_SSE2 HRESULT Transpose(const View& view, UINT d1, UINT d2, shape::Extents* to) {
    const shape::Extents& from = view.layout.extents;
    shape::Extents swapped = from;
    if (d1 == d2) {
        *to = swapped;
        return S_OK;
    }
    if (d1 > d2) {
        const UINT t = d1;
        d1 = d2;
        d2 = t;
    }
    swapped.lower[d1] = from.lower[d2];
    swapped.count[d1] = from.count[d2];
    swapped.lower[d2] = from.lower[d1];
    swapped.count[d2] = from.count[d1];
    const size_t total = view.layout.Elements();
    // Old offset of (a, i, b, j, c): a + A*(i + n1*(b + B*(j + n2*c)));
    // new offset of the same element:  a + A*(j + n2*(b + B*(i + n1*c))).
    const size_t A = view.layout.stride[d1];
    const size_t n1 = from.count[d1];
    const size_t n2 = from.count[d2];
    const size_t B = total ? view.layout.stride[d2] / (A * n1) : 0;
    // Nothing changes place without elements, or when one of the two has a
    // single index and nothing lies between them: only the extents swap.
    if (total == 0 || ((n1 == 1 || n2 == 1) && B == 1)) {
        *to = swapped;
        return S_OK;
    }
    const size_t C = total / (A * n1 * B * n2);
    // Square: the same places before and after, each pair (i, j), (j, i)
    // swapped where it lies, tile by tile.
    constexpr size_t kTile = 16;
    if (n1 == n2 && A == 1 && B == 1) {
        // Square matrices, one after another (the common case): the
        // offsets stepped by pointers, without the general walk's products,
        // in larger tiles (both of 64 x 64 still fit in the second-level
        // cache: 1000 x 1000 in Plexum32 took a third less than in 16s).
        constexpr size_t kSquareTile = 64;
        const size_t n = n1;
        for (size_t c = 0; c < C; ++c) {
            VARIANT* m = view.elements + c * n * n;
            for (size_t i0 = 0; i0 < n; i0 += kSquareTile) {
                const size_t i1 = i0 + kSquareTile < n ? i0 + kSquareTile : n;
                for (size_t j0 = i0; j0 < n; j0 += kSquareTile) {
                    const size_t j1 = j0 + kSquareTile < n ? j0 + kSquareTile : n;
                    if (kTilesByBlocks && i0 != j0) {
                        SwapTiles(m, n, i0, i1, j0, j1);
                        continue;
                    }
                    for (size_t i = i0; i < i1; ++i) {
                        const size_t j = j0 > i + 1 ? j0 : i + 1;
                        VARIANT* x = m + i + n * j;  // (i, j), stepping by a column
                        VARIANT* y = m + j + n * i;  // (j, i), stepping by one
                        for (const VARIANT* end = y + (j1 > j ? j1 - j : 0); y < end; ++y, x += n) {
                            VARIANT t;
                            Move(&t, x, 1);
                            Move(x, y, 1);
                            Move(y, &t, 1);
                        }
                    }
                }
            }
        }
        *to = swapped;
        return S_OK;
    }
    if (n1 == n2) {
        VARIANT* e = view.elements;
        for (size_t c = 0; c < C; ++c) {
            for (size_t b = 0; b < B; ++b) {
                for (size_t i0 = 0; i0 < n1; i0 += kTile) {
                    const size_t i1 = i0 + kTile < n1 ? i0 + kTile : n1;
                    for (size_t j0 = i0; j0 < n2; j0 += kTile) {
                        const size_t j1 = j0 + kTile < n2 ? j0 + kTile : n2;
                        for (size_t i = i0; i < i1; ++i) {
                            for (size_t j = j0 > i + 1 ? j0 : i + 1; j < j1; ++j) {
                                VARIANT* x = e + A * (i + n1 * (b + B * (j + n2 * c)));
                                VARIANT* y = e + A * (j + n1 * (b + B * (i + n2 * c)));
                                if (A == 1) {
                                    VARIANT t;
                                    Move(&t, x, 1);
                                    Move(x, y, 1);
                                    Move(y, &t, 1);
                                } else {
                                    SwapRuns(x, y, A);
                                }
                            }
                        }
                    }
                }
            }
        }
        *to = swapped;
        return S_OK;
    }
    Scratch<VARIANT> copy;
    if (!copy.Allocate(total)) return E_OUTOFMEMORY;
    Move(copy.get(), view.elements, total);

    // Square tiles of (i, j), so that both sides stay in the cache.
    const VARIANT* source = copy.get();
    VARIANT* target = view.elements;
    for (size_t c = 0; c < C; ++c) {
        for (size_t b = 0; b < B; ++b) {
            for (size_t i0 = 0; i0 < n1; i0 += kTile) {
                const size_t i1 = i0 + kTile < n1 ? i0 + kTile : n1;
                for (size_t j0 = 0; j0 < n2; j0 += kTile) {
                    const size_t j1 = j0 + kTile < n2 ? j0 + kTile : n2;
                    for (size_t i = i0; i < i1; ++i) {
                        for (size_t j = j0; j < j1; ++j) {
                            const size_t old = A * (i + n1 * (b + B * (j + n2 * c)));
                            const size_t now = A * (j + n2 * (b + B * (i + n1 * c)));
                            if (A == 1) {
                                Move(target + now, source + old, 1);
                            } else {
                                Move(target + now, source + old, A);
                            }
                        }
                    }
                }
            }
        }
    }
    *to = swapped;
    return S_OK;
}

}  // namespace reorder
