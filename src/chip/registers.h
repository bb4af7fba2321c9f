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

// The controller's own registers, by index.
// clang-format off
constexpr uint8_t kGcTimingExt   = 0x0A;  // GC 0Ah: bit 7 interlace (behind access 07h)
constexpr uint8_t kGcConfig      = 0x12;  // GC 12h: Monitor Type in bits 4-7, memory size in bits 0-1
constexpr uint8_t kGcRefresh     = 0x13;  // GC 13h: the refresh choice of each extended resolution
constexpr uint8_t kGcClock       = 0x15;  // GC 15h: bits 0-2 choose the clock
constexpr uint8_t kGcTableSelect = 0x18;  // GC 18h: bit 6 chooses the second timing table
constexpr uint8_t kGcAccess      = 0xFF;  // GC FFh: access control of the extended registers
constexpr uint8_t kCrtcAccess    = 0xFF;  // CRTC FFh: access control of CRTC 81h-83h
constexpr uint8_t kCrtcExtFirst  = 0x81;  // CRTC 81h-83h: the extended timing bits
// clang-format on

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
