// Real-mode memory as the program addresses it: segment and offset. The video
// windows are A000h (64 KB graphics window, banked by the controller), B000h
// (monochrome text) and B800h (colour text page and CGA memory).
#pragma once
#include <cstddef>
#include <cstdint>

namespace platform {

/// Reads the byte at segment:offset.
uint8_t peek8(uint16_t segment, uint16_t offset);
/// Writes the byte at segment:offset.
inline void poke8(uint16_t segment, uint16_t offset, uint8_t value);
/// Reads the little-endian word at segment:offset (offset + 1 wraps in the segment).
uint16_t peek16(uint16_t segment, uint16_t offset);
/// Writes the little-endian word at segment:offset as one 16-bit store.
void poke16(uint16_t segment, uint16_t offset, uint16_t value);
/// Writes `value` into `count` bytes from segment:offset on, as a string
/// store (rep stosb) does: the offset wraps within the segment, and the
/// bytes land as poke8 of each in turn would put them.
void poke_fill(uint16_t segment, uint16_t offset, uint8_t value, std::size_t count);
/// Writes the `count` bytes at `from` to segment:offset on, as a string move
/// (rep movsb) into the segment does: placed as poke_fill places them.
void poke_copy(uint16_t segment, uint16_t offset, const uint8_t* from, std::size_t count);

namespace detail {

/// Where stores into segment A000h land while the window maps video memory
/// linearly: base[offset] for offsets below size. A store through the full
/// path arms it; every other platform call (a port write, a bank switch, a
/// mode set, a clock reading, a key poll, a read) clears it, so a run of
/// stores into the window costs a compare and a store each.
struct StoreWindow {
  uint8_t* base = nullptr;
  uint32_t size = 0;
};
extern StoreWindow store_window;

inline void forget_store_window() { store_window = StoreWindow{}; }

/// A store by the full path: segments other than A000h, or the window not armed.
void poke8_full(uint16_t segment, uint16_t offset, uint8_t value);

}  // namespace detail

inline void poke8(uint16_t segment, uint16_t offset, uint8_t value) {
  const detail::StoreWindow& w = detail::store_window;
  if (segment == 0xA000 && offset < w.size) {
    w.base[offset] = value;
    return;
  }
  detail::poke8_full(segment, offset, value);
}

}  // namespace platform
