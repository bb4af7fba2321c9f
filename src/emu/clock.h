// The wall clock the program reads: the seconds field of the local time, or
// a virtual clock that advances a fixed step per reading so that tests never
// wait for real seconds.
#pragma once
#include <cstdint>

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

 private:
  bool virtual_;
  int start_second_;
  int step_ms_;
  uint64_t readings_ = 0;
};

}  // namespace emu
