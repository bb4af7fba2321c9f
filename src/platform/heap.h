// The program's heap.
#pragma once
#include <cstddef>

namespace platform {

/// Allocates `size` bytes; returns nullptr when no memory is left.
void* heap_alloc(std::size_t size);
/// Releases a block from heap_alloc; nullptr is ignored.
void heap_free(void* block);

}  // namespace platform
