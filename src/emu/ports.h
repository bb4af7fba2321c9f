// The I/O ports the Q5820 decodes, by name, for the device and the video
// BIOS alike. The CRT controller and input status 1 sit at 3Dxh while Misc
// Output bit 0 is set (colour) and at 3Bxh while it is clear (monochrome);
// the colour addresses are named here and kMonoOffset moves them.
#pragma once
#include <cstdint>

namespace emu::ports {

// clang-format off
inline constexpr uint16_t kAttrIndex    = 0x3C0;  // attribute index and data, through the flip-flop
inline constexpr uint16_t kAttrData     = 0x3C1;  // attribute data, read
inline constexpr uint16_t kMiscWrite    = 0x3C2;  // Misc Output, write; input status 0, read
inline constexpr uint16_t kSeqIndex     = 0x3C4;
inline constexpr uint16_t kSeqData      = 0x3C5;
inline constexpr uint16_t kDacPelMask   = 0x3C6;
inline constexpr uint16_t kDacReadIndex = 0x3C7;  // read index, write; DAC state, read
inline constexpr uint16_t kDacWriteIndex = 0x3C8;
inline constexpr uint16_t kDacData      = 0x3C9;
inline constexpr uint16_t kMiscRead     = 0x3CC;  // Misc Output, read
inline constexpr uint16_t kGcIndex      = 0x3CE;
inline constexpr uint16_t kGcData       = 0x3CF;
inline constexpr uint16_t kCrtcIndex    = 0x3D4;  // colour address; 3B4h while Misc bit 0 is clear
inline constexpr uint16_t kCrtcData     = 0x3D5;
inline constexpr uint16_t kInputStatus1 = 0x3DA;  // resets the attribute flip-flop
inline constexpr uint16_t kMonoOffset   = 0x20;   // 3Dxh - 3Bxh
// clang-format on

}  // namespace emu::ports

// The controller's own graphics-controller registers, by index, for the BIOS
// and for what reads the device from outside.
namespace emu::gc {

// clang-format off
inline constexpr uint8_t kConfig      = 0x12;  // Monitor Type in bits 4-7, memory size in bits 0-1
inline constexpr uint8_t kRefresh     = 0x13;  // the refresh choice of each extended resolution
inline constexpr uint8_t kTableSelect = 0x18;  // bit 6: two bytes a clock, the second timing table
inline constexpr uint8_t kAccess      = 0xFF;  // access control of the extended registers
// clang-format on

}  // namespace emu::gc
