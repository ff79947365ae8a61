// Working memory of a reordering: a block of the platform's task allocator
// (so that a test's failing allocation reaches it), freed when it goes out
// of scope. Taken before the first element moves: out of memory is then a
// refusal that changed nothing.
#pragma once

#include <cstddef>

#include "platform/automation.h"

namespace reorder {

template <class T>
class Scratch {
public:
    Scratch() = default;
    ~Scratch() { CoTaskMemFree(block_); }
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;

    // False when the memory cannot be had (or the size overflows).
    bool Allocate(size_t count) {
        CoTaskMemFree(block_);
        block_ = nullptr;
        if (count == 0) count = 1;
        if (count > static_cast<size_t>(-1) / sizeof(T)) return false;
        block_ = static_cast<T*>(CoTaskMemAlloc(count * sizeof(T)));
        return block_ != nullptr;
    }
    T* get() const { return block_; }
    T& operator[](size_t k) const { return block_[k]; }

private:
    T* block_ = nullptr;
};

}  // namespace reorder
