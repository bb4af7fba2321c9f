// Monitor Types and the refresh configuration in GC 12h and GC 13h.
#pragma once
#include <cstdint>

namespace vtu {

using MonitorType = int16_t;  // 1 to 7

struct AdvancedRefresh {
  int16_t x1 = 0;  // 640x480: 0 = 60 Hz, 1 = 72 Hz
  int16_t x2 = 0;  // 800x600: 0 = 56 Hz, 1 = 60 Hz, 2 = 72 Hz
  int16_t x3 = 0;  // 1024x768: 0 = 87 Hz interlaced, 1 = 60 Hz, 2 = 72 Hz
  int16_t x4 = 0;  // 1280x1024: 0 = 85 Hz interlaced, 1 = 60 Hz
};

/// The record of the run; created at start (create_advanced_refresh) and never released.
extern AdvancedRefresh* advanced_refresh;
extern MonitorType monitor_type;  // current Monitor Type, 1 to 7 (0 before it is known)
extern int16_t type_index;        // current Monitor Type minus 1

/// "Monitor Type (n) ...\n" of types 1 to 7, index type - 1.
extern const char* const monitor_type_texts[7];
/// GC 13h of types 1 to 6, index type - 1 (type 7 builds it from x1-x4).
extern const uint8_t refresh_presets[6];

/// Creates the AdvancedRefresh record of the run (all fields 0).
void create_advanced_refresh();
/// x3 + 4 x2 + 16 x1 + 64 x4.
uint8_t encode_refresh(const AdvancedRefresh& r);
/// Decodes GC 12h's type nibble at start-up; repairs a nibble of 0 to type 3.
void read_monitor_type(uint8_t gc12);
/// Writes the type into GC 12h bits 4-7, keeping bits 0-3.
void write_monitor_type(MonitorType type);
/// Writes GC 13h for type index 0-6 (anything else writes 00h).
void write_refresh_config(int16_t index);
/// Fills the AdvancedRefresh record from GC 13h; with limit, out-of-range fields become 0.
void read_refresh_config(bool limit);

/// Puts monitor_type, type_index and the record pointer back to their start values.
void reset_monitor_state();

}  // namespace vtu
