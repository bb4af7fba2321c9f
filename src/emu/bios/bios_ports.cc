#include "emu/bios/bios_ports.h"

#include "emu/ports.h"
#include "emu/q5820.h"

namespace emu {

uint8_t BiosPorts::in(uint16_t port) { return vga_.io_read(port); }
void BiosPorts::out(uint16_t port, uint8_t value) { vga_.io_write(port, value); }

uint8_t BiosPorts::gc_read(uint8_t index) {
  out(ports::kGcIndex, index);
  return in(ports::kGcData);
}
void BiosPorts::gc_write(uint8_t index, uint8_t value) {
  out(ports::kGcIndex, index);
  out(ports::kGcData, value);
}
uint8_t BiosPorts::seq_read(uint8_t index) {
  out(ports::kSeqIndex, index);
  return in(ports::kSeqData);
}
void BiosPorts::seq_write(uint8_t index, uint8_t value) {
  out(ports::kSeqIndex, index);
  out(ports::kSeqData, value);
}
uint16_t BiosPorts::crtc_port() {
  return (in(ports::kMiscRead) & 0x01) ? ports::kCrtcIndex : uint16_t(ports::kCrtcIndex - ports::kMonoOffset);
}
uint8_t BiosPorts::crtc_read(uint8_t index) {
  const uint16_t port = crtc_port();
  out(port, index);
  return in(port + 1);
}
void BiosPorts::crtc_write(uint8_t index, uint8_t value) {
  const uint16_t port = crtc_port();
  out(port, index);
  out(port + 1, value);
}
void BiosPorts::attr_write(uint8_t index, uint8_t value) {
  in(ports::kInputStatus1);  // the flip-flop to the index state
  out(ports::kAttrIndex, index);
  out(ports::kAttrIndex, value);
}

BiosPorts::WriteLogic BiosPorts::save_write_logic(bool planar) {
  WriteLogic w;
  w.planar = planar;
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
  out(ports::kSeqIndex, w.seq_index);
  out(ports::kGcIndex, w.gc_index);
}

ExtendedAccess::ExtendedAccess(BiosPorts& ports) : ports_(ports), saved_(ports.gc_read(0xFF)) {
  ports_.gc_write(0xFF, 0x07);
}

ExtendedAccess::~ExtendedAccess() { ports_.gc_write(0xFF, saved_ == ports_.id() ? 0x00 : saved_); }

}  // namespace emu
