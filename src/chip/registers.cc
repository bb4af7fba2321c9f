#include "chip/registers.h"

#include "platform/dos.h"
#include "platform/ports.h"

namespace vtu {

ChipState chip_state;

namespace {
constexpr uint8_t kAccessProbe = 0x00;
constexpr uint8_t kAccessConfig = 0x03;  // opens GC 12h and GC 13h

// The controller answers the probe with bit 7 set and bit 3 clear.
bool answers_probe(uint16_t id) { return (id & 0x80) == 0x80 && (id & 0x08) == 0; }
}  // namespace

uint8_t gc_read(uint8_t index) {
  platform::out8(kGcIndex, index);
  return platform::in8(kGcData);
}

void gc_write(uint8_t index, uint8_t value) {
  platform::out8(kGcIndex, index);
  platform::out8(kGcData, value);
}

void unlock_extended() { gc_write(kGcAccess, kAccessConfig); }

bool detect_controller(uint8_t* gc12) {
  // The index is selected once: the old content, the probe write and the
  // identification all go through the same data port access.
  platform::out8(kGcIndex, kGcAccess);
  chip_state.saved_access = platform::in8(kGcData);
  platform::out8(kGcData, kAccessProbe);
  chip_state.id_value = platform::in8(kGcData);

  if (!answers_probe(chip_state.id_value)) {
    platform::std_write("Q5820 does not exist!!!\n");
    gc_write(kGcAccess, chip_state.saved_access);
    return false;
  }
  unlock_extended();
  uint8_t v = gc_read(kGcConfig);
  chip_state.memory_code = v & 0x03;
  if (gc12) *gc12 = v;
  return true;
}

void reset_chip_state() { chip_state = ChipState{}; }

}  // namespace vtu
