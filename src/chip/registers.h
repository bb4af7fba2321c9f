// Access to the controller's graphics-controller registers, the access
// control register GC FFh and the detection of the controller.
#pragma once
#include <cstdint>

namespace vtu {

struct ChipState {
  uint16_t id_value = 0;     // GC FFh read right after 00h was written to it
  int16_t memory_code = 0;   // GC 12h bits 0-1 at start-up
  uint8_t saved_access = 0;  // GC FFh as found before the probe
};
extern ChipState chip_state;

constexpr uint16_t kGcIndex = 0x3CE;
constexpr uint16_t kGcData = 0x3CF;
constexpr uint16_t kCrtcIndex = 0x3D4;
constexpr uint16_t kCrtcData = 0x3D5;
constexpr uint16_t kSeqIndex = 0x3C4;
constexpr uint16_t kSeqData = 0x3C5;
constexpr uint16_t kMiscRead = 0x3CC;
constexpr uint16_t kMiscWrite = 0x3C2;

/// Index to 3CEh, then reads 3CFh.
uint8_t gc_read(uint8_t index);
/// Index to 3CEh, then the value to 3CFh (two 8-bit writes).
void gc_write(uint8_t index, uint8_t value);
/// GC FFh = 03h: opens GC 12h and GC 13h.
void unlock_extended();
/// Probes GC FFh; true when the controller answers. On false it has printed
/// "Q5820 does not exist!!!\n" and put GC FFh back. On true, `gc12` holds
/// GC 12h as read at the end of the probe.
bool detect_controller(uint8_t* gc12);

/// Puts chip_state back to its start values.
void reset_chip_state();

}  // namespace vtu
