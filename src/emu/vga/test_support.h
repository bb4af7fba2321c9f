// Small helpers for the controller's tests: port sequences as a program
// writes them.
#pragma once
#include <cstdint>

#include "emu/machine.h"
#include "emu/q5820.h"

namespace emu::vga::testing {

inline void gc_out(Q5820& v, uint8_t index, uint8_t value) {
  v.io_write(0x3CE, index);
  v.io_write(0x3CF, value);
}
inline uint8_t gc_in(Q5820& v, uint8_t index) {
  v.io_write(0x3CE, index);
  return v.io_read(0x3CF);
}
inline void seq_out(Q5820& v, uint8_t index, uint8_t value) {
  v.io_write(0x3C4, index);
  v.io_write(0x3C5, value);
}
inline void crtc_out(Q5820& v, uint8_t index, uint8_t value) {
  v.io_write(0x3D4, index);
  v.io_write(0x3D5, value);
}
inline uint8_t crtc_in(Q5820& v, uint8_t index) {
  v.io_write(0x3D4, index);
  return v.io_read(0x3D5);
}
inline void attr_out(Q5820& v, uint8_t index, uint8_t value) {
  v.io_read(0x3DA);
  v.io_write(0x3C0, index);
  v.io_write(0x3C0, value);
  v.io_write(0x3C0, 0x20);  // palette address source back to the display
}
inline void dac_out(Q5820& v, uint8_t index, uint8_t r, uint8_t g, uint8_t b) {
  v.io_write(0x3C8, index);
  v.io_write(0x3C9, r);
  v.io_write(0x3C9, g);
  v.io_write(0x3C9, b);
}

/// A controller powered on with the straps.
inline Straps straps(uint8_t id = 0xC0, uint8_t memory = 3, uint8_t gc18 = 0x00) {
  Straps s;
  s.id = id;
  s.memory = memory;
  s.gc18 = gc18;
  return s;
}

}  // namespace emu::vga::testing
