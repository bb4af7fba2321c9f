/*
 * Hands out malloc blocks and keeps each live one in a set, so free() ignores pointers it does not
 * hold and the destructor releases what is left.
 */
#include "emu/heap.h"

#include <cstdlib>

namespace emu {

Heap::~Heap() {
  for (void* block : live_) std::free(block);
}

void* Heap::alloc(std::size_t size) {
  ++count_;
  if (fail_all_ || (fail_nth_ != 0 && count_ == fail_nth_)) return nullptr;
  void* block = std::malloc(size == 0 ? 1 : size);
  if (block) live_.insert(block);
  return block;
}

void Heap::free(void* block) {
  if (!block) return;
  auto it = live_.find(block);
  if (it == live_.end()) return;  // not ours, or freed twice: leave it
  live_.erase(it);
  std::free(block);
}

}  // namespace emu
