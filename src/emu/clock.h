// The wall clock the program reads: the seconds field of the local time, or
// a virtual clock that advances a fixed step per reading so that tests never
// wait for real seconds.
#pragma once
#include <cstdint>
#include <functional>

namespace emu {

struct MachineConfig;

class Clock {
 public:
  explicit Clock(const MachineConfig& config);

  /// The seconds field (0-59). `right_after_reading` tells that the previous
  /// platform call was a clock reading too: the real clock then rests first,
  /// so that a busy poll does not burn a core (about 1 ms; in the browser's
  /// build until the seconds field turns, the page given back meanwhile).
  int seconds(bool right_after_reading);
  /// Readings so far.
  uint64_t readings() const { return readings_; }
  /// Virtual clock: back to its first reading.
  void reset() { readings_ = 0; }
  /// Takes the real clock's rest in place of its own: given the milliseconds
  /// until the seconds field turns, it returns when the program may read
  /// again (a display that keeps its own timed work going meanwhile).
  /// Nothing given: the clock's own rest.
  using Rest = std::function<void(int until_turn_ms)>;
  void set_rest(Rest rest) { rest_ = std::move(rest); }

 private:
  bool virtual_;
  int start_second_;
  int step_ms_;
  uint64_t readings_ = 0;
  Rest rest_;
};

}  // namespace emu
