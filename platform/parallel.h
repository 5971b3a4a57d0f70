#pragma once
// Work on large buffers split into parts, one core each.
#include <cstddef>
#include <functional>

namespace platform {

// How many parts of at least `min_part` bytes a buffer of `size` bytes makes, at most one a
// core and at most four (past that, memory bandwidth is the limit).
std::size_t PartCount(std::size_t size, std::size_t min_part);

// Runs work(0) … work(parts - 1), each on a thread of its own but the first, which runs on
// the calling thread; returns when all are done. Without threads to be had, the parts run
// here one after another.
void RunParts(std::size_t parts, const std::function<void(std::size_t)>& work);

}  // namespace platform
