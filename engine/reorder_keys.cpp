#include "engine/reorder_keys.h"

#include "platform/text_order.h"
#include "platform/result.h"

namespace reorder {

namespace {

// Room enough for the text keys measured so far (two bytes a character,
// four for a special one, a few for the levels); a text that needs more
// makes the block exact.
size_t Estimate(UINT length) { return static_cast<size_t>(length) * 4 + 16; }

}  // namespace

HRESULT LineKeys::Build(const Line& line, order::Comparison comparison) {
    if (!keys_.Allocate(line.count)) return E_OUTOFMEMORY;
    size_t textBytes = 0;
    for (size_t k = 0; k < line.count; ++k) {
        RETURN_IF_FAILED(order::KeyOf(line.first[k * line.stride], &keys_[k]));
        if (keys_[k].rank == order::kString) textBytes += Estimate(keys_[k].extra);
    }
    if (comparison != order::Comparison::Text || textBytes == 0) return S_OK;

    Scratch<UINT> sizes;
    if (!sizes.Allocate(line.count)) return E_OUTOFMEMORY;
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (!text_.Allocate(textBytes)) return E_OUTOFMEMORY;
        size_t used = 0;
        size_t needed = 0;
        bool fits = true;
        for (size_t k = 0; k < line.count; ++k) {
            const order::Key& key = keys_[k];
            if (key.rank != order::kString) continue;
            const size_t room = fits ? textBytes - used : 0;
            UINT size = 0;
            const HRESULT hr = platform::TextSortKey(
                order::TextOf(key), key.extra, text_.get() + used,
                static_cast<UINT>(room > 0xFFFFFFFFu ? 0xFFFFFFFFu : room), &size);
            RETURN_IF_FAILED(hr);
            needed += size;
            sizes[k] = size;
            if (hr == S_FALSE) fits = false;
            if (fits) used += size;
        }
        if (fits) break;
        // The estimate was short: the sizes are known now, and the next
        // block is exact.
        if (attempt == 1) return E_FAIL;
        textBytes = needed;
    }
    // Every key in place: the strings now compare by them.
    size_t at = 0;
    for (size_t k = 0; k < line.count; ++k) {
        order::Key& key = keys_[k];
        if (key.rank != order::kString) continue;
        order::UseSortKey(key, text_.get() + at, sizes[k]);
        at += sizes[k];
    }
    return S_OK;
}

HRESULT ValueKey::Make(const VARIANT& value, order::Comparison comparison) {
    RETURN_IF_FAILED(order::KeyOf(value, &key_));
    if (key_.rank != order::kString || comparison != order::Comparison::Text) return S_OK;
    UINT size = 0;
    HRESULT hr = platform::TextSortKey(order::TextOf(key_), key_.extra, local_, sizeof local_, &size);
    RETURN_IF_FAILED(hr);
    BYTE* at = local_;
    if (hr == S_FALSE) {
        if (!long_.Allocate(size)) return E_OUTOFMEMORY;
        RETURN_IF_FAILED(platform::TextSortKey(order::TextOf(key_), key_.extra, long_.get(), size, &size));
        at = long_.get();
    }
    order::UseSortKey(key_, at, size);
    return S_OK;
}

}  // namespace reorder
