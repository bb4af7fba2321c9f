// The CRT timing tables of the extended modes and their loader.
#pragma once
#include <cstdint>

namespace vtu {

struct TimingSet {
  uint8_t crtc[25];     // CRTC 00h-18h
  uint8_t crtc_ext[3];  // CRTC 81h, 82h, 83h
  uint8_t misc_clock;   // Misc Output bits 2-3
  uint8_t gc15_clock;   // GC 15h bits 0-2
};

struct ModeTimingEntry {
  uint16_t mode;
  const TimingSet* sets;  // set i at position i
  uint8_t shift;          // position of the mode's field in GC 13h
  uint8_t highest_index;
};

extern const ModeTimingEntry mode_timings_0[14];  // GC 18h bit 6 clear
extern const ModeTimingEntry mode_timings_1[10];  // GC 18h bit 6 set

/// Programs the timings and clock that GC 13h selects for `mode`, right after
/// the mode was set.
void load_mode_timings(uint16_t mode);

}  // namespace vtu
