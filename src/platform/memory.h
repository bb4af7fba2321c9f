// Real-mode memory as the program addresses it: segment and offset. The video
// windows are A000h (64 KB graphics window, banked by the controller), B000h
// (monochrome text) and B800h (colour text page and CGA memory).
#pragma once
#include <cstdint>

namespace platform {

/// Reads the byte at segment:offset.
uint8_t peek8(uint16_t segment, uint16_t offset);
/// Writes the byte at segment:offset.
void poke8(uint16_t segment, uint16_t offset, uint8_t value);
/// Reads the little-endian word at segment:offset (offset + 1 wraps in the segment).
uint16_t peek16(uint16_t segment, uint16_t offset);
/// Writes the little-endian word at segment:offset as one 16-bit store.
void poke16(uint16_t segment, uint16_t offset, uint16_t value);

}  // namespace platform
