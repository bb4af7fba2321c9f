// The program's heap, with allocations that tests can make fail.
#pragma once
#include <cstddef>
#include <set>

namespace emu {

class Heap {
 public:
  ~Heap();
  void* alloc(std::size_t size);
  void free(void* block);
  /// Makes allocation number n (counted from 1 since the last reset) fail;
  /// 0 turns it off.
  void fail_nth(unsigned n) { fail_nth_ = n; }
  /// Makes every allocation from now on fail (true) or succeed (false).
  void fail_all(bool on) { fail_all_ = on; }
  unsigned count() const { return count_; }
  std::size_t live_blocks() const { return live_.size(); }
  void reset_count() { count_ = 0; }

 private:
  unsigned count_ = 0;
  unsigned fail_nth_ = 0;
  bool fail_all_ = false;
  std::set<void*> live_;
};

}  // namespace emu
