/*
 * Reaches the video controller's registers for the BIOS, mostly as an index written to one port
 * and a value passed through the next. Even a register read therefore moves an index register,
 * which is why the write logic and the access control are saved and restored in a set order.
 */
#include "emu/bios/bios_ports.h"

#include "emu/ports.h"
#include "emu/q5820.h"

namespace emu {

uint8_t BiosPorts::in(uint16_t port) { return vga_.io_read(port); }
void BiosPorts::out(uint16_t port, uint8_t value) { vga_.io_write(port, value); }
void BiosPorts::out_string(uint16_t port, const uint8_t* bytes, std::size_t count) {
  vga_.io_write_string(port, bytes, count);
}

// An indexed register block: the index port, and the data port after it.
uint8_t BiosPorts::indexed_read(uint16_t index_port, uint8_t index) {
  out(index_port, index);
  return in(index_port + 1);
}
void BiosPorts::indexed_write(uint16_t index_port, uint8_t index, uint8_t value) {
  out(index_port, index);
  out(index_port + 1, value);
}

uint8_t BiosPorts::gc_read(uint8_t index) { return indexed_read(ports::kGcIndex, index); }
void BiosPorts::gc_write(uint8_t index, uint8_t value) { indexed_write(ports::kGcIndex, index, value); }
uint8_t BiosPorts::seq_read(uint8_t index) { return indexed_read(ports::kSeqIndex, index); }
void BiosPorts::seq_write(uint8_t index, uint8_t value) { indexed_write(ports::kSeqIndex, index, value); }
uint16_t BiosPorts::crtc_port() {
  // Misc Output is read afresh for each access, as a mode set may move the CRT controller between
  // 3D4h and 3B4h.
  return (in(ports::kMiscRead)&0x01) ? ports::kCrtcIndex : uint16_t(ports::kCrtcIndex - ports::kMonoOffset);
}
uint8_t BiosPorts::crtc_read(uint8_t index) { return indexed_read(crtc_port(), index); }
void BiosPorts::crtc_write(uint8_t index, uint8_t value) { indexed_write(crtc_port(), index, value); }
void BiosPorts::attr_write(uint8_t index, uint8_t value) {
  in(ports::kInputStatus1);  // the flip-flop to the index state
  out(ports::kAttrIndex, index);
  out(ports::kAttrIndex, value);
}

BiosPorts::WriteLogic BiosPorts::save_write_logic(bool planar) {
  WriteLogic w;
  w.planar = planar;
  // The indexes come first, since seq_read and gc_read below overwrite them.
  w.seq_index = in(ports::kSeqIndex);
  w.gc_index = in(ports::kGcIndex);
  if (planar) {
    w.map_mask = seq_read(0x02);
    w.enable = gc_read(0x01);
    w.rotate = gc_read(0x03);
    w.gc_mode = gc_read(0x05);
    w.bit_mask = gc_read(0x08);
  }
  return w;
}

void BiosPorts::restore_write_logic(const WriteLogic& w) {
  if (w.planar) {
    seq_write(0x02, w.map_mask);
    gc_write(0x01, w.enable);
    gc_write(0x03, w.rotate);
    gc_write(0x05, w.gc_mode);
    gc_write(0x08, w.bit_mask);
  }
  // Last, as the register writes above move both indexes.
  out(ports::kSeqIndex, w.seq_index);
  out(ports::kGcIndex, w.gc_index);
}

// The initializer reads the old access value before the body replaces it with 07h.
ExtendedAccess::ExtendedAccess(BiosPorts& ports) : ports_(ports), saved_(ports.gc_read(gc::kAccess)) {
  ports_.gc_write(gc::kAccess, 0x07);
}

// With an id of C0h, a saved C0h goes back as 00h, while a saved 07h goes back as 07h.
ExtendedAccess::~ExtendedAccess() { ports_.gc_write(gc::kAccess, saved_ == ports_.id() ? 0x00 : saved_); }

}  // namespace emu
