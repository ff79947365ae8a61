// The keys a sort or a search compares: one per element of a line, read
// once, with the text keys of a text comparison in one block of their own.
#pragma once

#include "engine/reorder.h"
#include "engine/scratch.h"

namespace reorder {

class LineKeys {
public:
    // The first element without a place in the order ends it with KeyOf's
    // refusal; text without a key, with the platform's answer.
    HRESULT Build(const Line& line, order::Comparison comparison);
    const order::Key* get() const { return keys_.get(); }

private:
    Scratch<order::Key> keys_;
    Scratch<BYTE> text_;
};

// One value's key, made for comparing with the keys of a comparison; a text
// key lives in the object.
class ValueKey {
public:
    ValueKey() = default;
    ValueKey(const ValueKey&) = delete;
    ValueKey& operator=(const ValueKey&) = delete;
    HRESULT Make(const VARIANT& value, order::Comparison comparison);
    const order::Key& key() const { return key_; }

private:
    order::Key key_{};
    BYTE local_[256];
    Scratch<BYTE> long_;
};

}  // namespace reorder
