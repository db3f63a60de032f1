#pragma once
// Copying bytes between open files in the kernel (copy_file_range, with a read/write fallback),
// optionally leaving the source's holes as holes.
#include <cstddef>
#include <cstdint>
#include <functional>

namespace zumoserver {

struct CopySpan {
    int64_t inOffset = 0;
    int64_t outOffset = 0;
    int64_t length = 0;
};

// Copies `span` from `in` to `out` in pieces of at most `piece` bytes. With `skipHoles`, ranges
// of `in` that hold no data are not written (the destination must already read as zeros
// there, and the caller sets its final length). `step` runs after each piece with the bytes
// done so far (skipped holes count); false from it stops the copy. True when all is copied.
bool copySpan(int in, int out, const CopySpan& span, size_t piece, bool skipHoles,
              const std::function<bool(int64_t)>& step = {});

} // namespace zumoserver
