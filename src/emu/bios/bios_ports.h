// The video BIOS's way to the controller: its I/O ports by register block,
// the guard that opens the extended registers, and the write logic saved
// around the BIOS's own drawing. The BIOS's own accesses are not traced.
#pragma once
#include <cstddef>
#include <cstdint>

namespace emu {

class Q5820;

class BiosPorts {
 public:
  /// `id` is the identification strap GC FFh reads while it holds 00h (a
  /// reference: the machine's straps may change after power-on).
  BiosPorts(Q5820& vga, const uint8_t& id) : vga_(vga), id_(id) {}

  uint8_t in(uint16_t port);
  void out(uint16_t port, uint8_t value);
  /// `count` bytes to `port` in turn, as rep outsb sends them.
  void out_string(uint16_t port, const uint8_t* bytes, std::size_t count);
  uint8_t gc_read(uint8_t index);
  void gc_write(uint8_t index, uint8_t value);
  uint8_t seq_read(uint8_t index);
  void seq_write(uint8_t index, uint8_t value);
  uint8_t crtc_read(uint8_t index);
  void crtc_write(uint8_t index, uint8_t value);
  void attr_write(uint8_t index, uint8_t value);
  /// 3D4h or 3B4h, as Misc Output bit 0 places the CRT controller.
  uint16_t crtc_port();
  uint8_t id() const { return id_; }
  Q5820& vga() { return vga_; }

  // The program's index registers and, in the planar modes, the write logic
  // (Map Mask, Enable Set/Reset, Data Rotate, mode, Bit Mask).
  struct WriteLogic {
    bool planar = false;
    uint8_t seq_index = 0, gc_index = 0;
    uint8_t map_mask = 0, enable = 0, rotate = 0, gc_mode = 0, bit_mask = 0;
  };
  WriteLogic save_write_logic(bool planar);
  void restore_write_logic(const WriteLogic& saved);

 private:
  uint8_t indexed_read(uint16_t index_port, uint8_t index);
  void indexed_write(uint16_t index_port, uint8_t index, uint8_t value);

  Q5820& vga_;
  const uint8_t& id_;
};

/// Opens every extended register (GC FFh = 07h) for its lifetime and then
/// puts the access control back. GC FFh reads the identification value
/// while it holds 00h, so that value is written back as 00h: the same
/// reads, and the registers locked again.
class ExtendedAccess {
 public:
  explicit ExtendedAccess(BiosPorts& ports);
  ~ExtendedAccess();
  ExtendedAccess(const ExtendedAccess&) = delete;
  ExtendedAccess& operator=(const ExtendedAccess&) = delete;

 private:
  BiosPorts& ports_;
  uint8_t saved_;
};

}  // namespace emu
