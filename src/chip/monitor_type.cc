#include "chip/monitor_type.h"

#include "chip/registers.h"

namespace vtu {

AdvancedRefresh* advanced_refresh = nullptr;
MonitorType monitor_type = 0;
int16_t type_index = 0;

const char* const monitor_type_texts[7] = {
    "Monitor Type (1) VGA compatible\n",
    "Monitor Type (2) IBM 8514 compatible\n",
    "Monitor Type (3) Multi_Scan compatible\n",
    "Monitor Type (4) Multi_Sync compatible\n",
    "Monitor Type (5) VESA compatible\n",
    "Monitor Type (6) Extended VESA compatible\n",
    "Monitor Type (7) Advanced\n",
};

// GC 13h of the fixed types: x3 in bits 0-1, x2 in 2-3, x1 in 4-5, x4 in 6-7.
const uint8_t refresh_presets[6] = {0x00, 0x00, 0x00, 0x01, 0x02, 0x42};

namespace {
constexpr int16_t kDefaultType = 3;  // Multi_Scan

// The run's one record. It lives in static storage: it is never released,
// and creating it cannot fail.
AdvancedRefresh record;
}  // namespace

void create_advanced_refresh() {
  record = AdvancedRefresh{};
  advanced_refresh = &record;
}

uint8_t encode_refresh(const AdvancedRefresh& r) {
  return static_cast<uint8_t>(r.x3 + 4 * r.x2 + 16 * r.x1 + 64 * r.x4);
}

void read_monitor_type(uint8_t gc12) {
  int nibble = (gc12 & 0xF0) >> 4;
  if (nibble == 0) {
    // No type set yet: Multi_Scan, with the other configuration bits cleared.
    gc_write(kGcConfig, static_cast<uint8_t>((kDefaultType << 4) | chip_state.memory_code));
    type_index = kDefaultType - 1;
  } else {
    type_index = static_cast<int16_t>(nibble - 1);
  }
}

void write_monitor_type(MonitorType type) {
  unlock_extended();
  uint8_t v = gc_read(kGcConfig);
  gc_write(kGcConfig, static_cast<uint8_t>((v & 0x0F) | (type << 4)));
}

void write_refresh_config(int16_t index) {
  unlock_extended();
  uint8_t value = 0x00;
  uint16_t i = static_cast<uint16_t>(index);  // a negative index is out of range too
  if (i < 6) {
    value = refresh_presets[i];
  } else if (i == 6 && advanced_refresh) {
    value = encode_refresh(*advanced_refresh);
  }
  gc_write(kGcRefresh, value);
}

void read_refresh_config(bool limit) {
  unlock_extended();
  uint8_t v = gc_read(kGcRefresh);
  if (!advanced_refresh) create_advanced_refresh();
  AdvancedRefresh& r = *advanced_refresh;
  r.x1 = (v & 0x30) >> 4;
  r.x2 = (v & 0x0C) >> 2;
  r.x3 = v & 0x03;
  r.x4 = (v & 0xC0) >> 6;
  if (limit) {
    if (r.x1 > 1) r.x1 = 0;
    if (r.x2 > 2) r.x2 = 0;
    if (r.x3 > 2) r.x3 = 0;
    if (r.x4 > 1) r.x4 = 0;
  }
}

void reset_monitor_state() {
  monitor_type = 0;
  type_index = 0;
  advanced_refresh = nullptr;
}

}  // namespace vtu
