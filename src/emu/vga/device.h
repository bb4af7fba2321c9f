// The inside of the Q5820: one state struct per register block, the video
// memory and the CPU window handler. The register blocks live in their own
// files (sequencer.cc, graphics_controller.cc, crtc.cc, attribute.cc, dac.cc,
// misc.cc); memory.cc holds the window, geometry.cc the display geometry and
// the clocks, render.cc the picture.
//
// Video memory layout (what vram() shows): planar byte address a of plane p
// is vram[a * 4 + p]. The chained 256-colour mode (CPU byte A in plane A & 3
// at planar address A >> 2) and the extended packed and direct-colour modes
// (linear byte L) therefore both read vram[A] / vram[L] straight.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "emu/frame.h"
#include "emu/q5820.h"
#include "emu/written_pages.h"

namespace emu {
struct MonitorTiming;
}

namespace emu::vga {

// Extended display mode, GC 14h bits 0-2.
enum class ExtMode : uint8_t { kStandard = 0, kPacked8 = 1, kDirect555 = 2, kDirect565 = 3, kDirect24 = 4 };

// The register blocks keep their registers in arrays by index, as the state
// file stores them; the named views below are the fields the window, the
// geometry and the renderer read.
struct MiscState {
  uint8_t output = 0x67;  // 3C2h write / 3CCh read: bit 0 CRTC at 3Dxh, bits 2-3 clock select
  uint8_t status = 0x00;  // 3DAh: bits 0 and 3 toggle on each read

  bool colour_addresses() const { return output & 0x01; }
  int clock_select() const { return (output >> 2) & 3; }
};

struct SequencerState {
  uint8_t index = 0;
  std::array<uint8_t, 5> regs{0x03, 0x00, 0x0F, 0x00, 0x02};  // 00h reset .. 04h memory mode

  bool eight_dot_chars() const { return regs[1] & 0x01; }   // 01h bit 0
  bool dot_clock_halved() const { return regs[1] & 0x08; }  // 01h bit 3
  bool screen_off() const { return regs[1] & 0x20; }        // 01h bit 5
  uint8_t map_mask() const { return regs[2] & 0x0F; }       // 02h
  uint8_t char_map_select() const { return regs[3]; }       // 03h
  bool sequential() const { return regs[4] & 0x04; }        // 04h bit 2 (clear: odd/even)
  bool chain4() const { return regs[4] & 0x08; }            // 04h bit 3
};

struct GraphicsState {
  uint8_t index = 0;
  std::array<uint8_t, 256> regs{};  // 00h-08h VGA; 0Ah, 10h-18h, FFh extensions

  uint8_t set_reset() const { return regs[0x00]; }
  uint8_t enable_set_reset() const { return regs[0x01]; }
  uint8_t colour_compare() const { return regs[0x02]; }
  int rotate_count() const { return regs[0x03] & 0x07; }
  int logic_function() const { return (regs[0x03] >> 3) & 3; }  // copy, AND, OR, XOR
  int read_map() const { return regs[0x04] & 0x03; }
  int write_mode() const { return regs[0x05] & 0x03; }
  bool read_mode_compare() const { return regs[0x05] & 0x08; }
  bool odd_even_reads() const { return regs[0x05] & 0x10; }
  bool cga_shift() const { return regs[0x05] & 0x20; }
  bool shift_256() const { return regs[0x05] & 0x40; }
  int memory_map() const { return (regs[0x06] >> 2) & 3; }
  uint8_t colour_dont_care() const { return regs[0x07]; }
  uint8_t bit_mask() const { return regs[0x08]; }
  bool interlace() const { return regs[0x0A] & 0x80; }
  // 10h/11h: bit 7 enables the bank, bits 0-6 count 64 KB.
  uint32_t write_bank() const { return (regs[0x10] & 0x80) ? uint32_t(regs[0x10] & 0x7F) << 16 : 0; }
  uint32_t read_bank() const { return (regs[0x11] & 0x80) ? uint32_t(regs[0x11] & 0x7F) << 16 : 0; }
  int ext_mode_bits() const { return regs[0x14] & 0x07; }
  bool sixteen_dot_clock() const { return regs[0x14] & 0x08; }
  int clock_select() const { return regs[0x15] & 0x07; }
  bool two_bytes_a_clock() const { return regs[0x18] & 0x40; }
  uint8_t access() const { return regs[0xFF]; }
};

struct CrtcState {
  uint8_t index = 0;
  std::array<uint8_t, 256> regs{};  // 00h-18h VGA; 81h-83h, FFh extensions

  // 00h + 5, bit 8 in 82h bit 0: character clocks a line lasts.
  int horizontal_total() const { return regs[0x00] + ((regs[0x82] & 0x01) ? 0x100 : 0) + 5; }
  // 01h + 1, bit 8 in 82h bit 1: character clocks a line displays.
  int display_end_chars() const { return regs[0x01] + ((regs[0x82] & 0x02) ? 0x100 : 0) + 1; }
  // 06h + 2, bits 8-9 in 07h bits 0 and 5, bit 10 in 83h bit 0.
  int vertical_total() const {
    return regs[0x06] + ((regs[0x07] & 0x01) ? 0x100 : 0) + ((regs[0x07] & 0x20) ? 0x200 : 0) +
           ((regs[0x83] & 0x01) ? 0x400 : 0) + 2;
  }
  // 12h + 1, bits 8-9 in 07h bits 1 and 6.
  int display_end_lines() const {
    return regs[0x12] + ((regs[0x07] & 0x02) ? 0x100 : 0) + ((regs[0x07] & 0x40) ? 0x200 : 0) + 1;
  }
  int scan_lines_a_row() const { return (regs[0x09] & 0x1F) + 1; }
  bool double_scan() const { return regs[0x09] & 0x80; }
  int cursor_start() const { return regs[0x0A] & 0x1F; }
  bool cursor_off() const { return regs[0x0A] & 0x20; }
  int cursor_end() const { return regs[0x0B] & 0x1F; }
  uint32_t start_address() const { return (uint32_t(regs[0x0C]) << 8) | regs[0x0D]; }
  uint32_t cursor_address() const { return (uint32_t(regs[0x0E]) << 8) | regs[0x0F]; }
  bool protected_timings() const { return regs[0x11] & 0x80; }
  // 13h, bit 8 in 81h bit 0.
  uint32_t offset() const { return regs[0x13] + ((regs[0x81] & 0x01) ? 0x100u : 0u); }
  int underline_row() const { return regs[0x14] & 0x1F; }
  bool dword_mode() const { return regs[0x14] & 0x40; }
  // 17h: bit 0 clear puts the row scan counter bit 0 into address bit 13,
  // bit 1 clear bit 1 into address bit 14, bit 5 wraps word mode at bit 15
  // (else 13), bit 6 byte mode (else word mode).
  bool scan_into_a13() const { return !(regs[0x17] & 0x01); }
  bool scan_into_a14() const { return !(regs[0x17] & 0x02); }
  int word_wrap_bit() const { return (regs[0x17] & 0x20) ? 15 : 13; }
  bool byte_mode() const { return regs[0x17] & 0x40; }
  bool two_pixels_a_clock() const { return regs[0x83] & 0x20; }
  uint8_t access() const { return regs[0xFF]; }
};

struct AttributeState {
  uint8_t index = 0x20;    // bits 0-4 register, bit 5 palette address source
  bool data_next = false;  // the 3C0h flip-flop: false = the next write is an index
  std::array<uint8_t, 0x15> regs{};

  bool palette_to_display() const { return index & 0x20; }
  bool graphics() const { return regs[0x10] & 0x01; }
  bool mono_attributes() const { return regs[0x10] & 0x02; }
  bool line_graphics() const { return regs[0x10] & 0x04; }
  bool blink() const { return regs[0x10] & 0x08; }
  bool palette_bits_54_from_select() const { return regs[0x10] & 0x80; }
  uint8_t colour_plane_enable() const { return regs[0x12] & 0x0F; }
  uint8_t colour_select() const { return regs[0x14]; }
};

struct DacState {
  std::array<std::array<uint8_t, 3>, 256> colour{};  // 6-bit components
  uint8_t pel_mask = 0xFF;
  uint8_t write_index = 0, read_index = 0;
  uint8_t write_phase = 0, read_phase = 0;
  std::array<uint8_t, 3> pending{};
  bool last_was_read = false;  // 3C7h reads 00h after a read index write, 03h after a write index write
};

// How the CPU window decodes an access, chosen when a register that selects
// it is written (sequencer 04h, GC 05h, GC 06h, GC 10h/11h, GC 14h).
enum class WindowKind : uint8_t { kPlanar, kOddEven, kChain4, kLinear };

struct Window {
  WindowKind kind = WindowKind::kPlanar;
  uint32_t base = 0xA0000;  // physical address of the first byte
  uint32_t size = 0x20000;  // bytes the map decodes
  uint32_t write_bank = 0;  // byte offset added to CPU writes (planar units in planar modes)
  uint32_t read_bank = 0;
  bool simple_write = true;  // write mode 0, no rotate, no Set/Reset, function copy, Bit Mask FFh
};

class Device {
 public:
  Device();

  void power_on(uint8_t id, uint8_t memory, uint8_t gc18);

  uint8_t io_read(uint16_t port);
  void io_write(uint16_t port, uint8_t value);
  void io_write_string(uint16_t port, const uint8_t* bytes, std::size_t count);
  uint8_t mem_read(uint32_t address);
  void mem_write(uint32_t address, uint8_t value);
  /// `count` bytes from `address` as mem_write stores them one after the
  /// other: `even` at even addresses, `odd` at odd ones.
  void mem_fill(uint32_t address, uint32_t count, uint8_t even, uint8_t odd);
  /// `count` bytes from `address` as mem_write stores them one after the
  /// other: from[0] first.
  void mem_copy(uint32_t address, const uint8_t* from, uint32_t count);
  const LinearWindow& linear_window() const { return linear_; }

  uint8_t raw(int block, uint8_t index) const;
  void set_raw(int block, uint8_t index, uint8_t value);

  /// The picture now. The device keeps the last one and redraws only what
  /// the registers and the pages written since say has changed.
  Frame render(uint16_t mode);
  MonitorTiming timing() const;

  // The controller answers the probe with bit 7 set and bit 3 clear.
  bool present() const { return (id_ & 0x80) && !(id_ & 0x08); }
  ExtMode ext_mode() const;
  /// A 4-bit colour through the colour plane enable, the palette registers,
  /// the colour select and the pel mask to the DAC index it shows.
  uint8_t dac_index(uint8_t colour) const;

  MiscState misc;
  SequencerState seq;
  GraphicsState gc;
  CrtcState crtc;
  AttributeState attr;
  DacState dac;
  std::vector<uint8_t> vram;
  WrittenPages written;  // the pages of vram stored into since the last commit took them

 private:
  friend struct Geometry;

  // sequencer.cc
  uint8_t seq_read() const;
  void seq_write(uint8_t value);
  // graphics_controller.cc
  uint8_t gc_read() const;
  void gc_write(uint8_t value);
  bool gc_level3() const;
  bool gc_level7() const;
  // crtc.cc
  uint8_t crtc_read() const;
  void crtc_write(uint8_t value);
  // attribute.cc
  uint8_t attr_read_index() const;
  uint8_t attr_read_data() const;
  void attr_write(uint8_t value);
  // dac.cc
  uint8_t dac_read(uint16_t port);
  void dac_write(uint16_t port, uint8_t value);
  void dac_write_string(const uint8_t* bytes, std::size_t count);  // to the data port, in turn
  // misc.cc
  uint8_t input_status_1();
  bool crtc_port(uint16_t port) const;
  // memory.cc
  void update_window();
  void load_latches(uint32_t planar);
  void planar_write(uint32_t planar, uint8_t value, uint8_t plane_mask);
  uint8_t planar_read(uint32_t planar, int plane);
  bool clip_run(uint32_t address, uint32_t count, uint32_t* offset, uint32_t* inside, uint32_t* skipped) const;
  template <typename Bytes>
  void store_run(uint32_t offset, uint32_t count, const Bytes& bytes);

  // render.cc: everything the picture is drawn from but video memory.
  struct PictureInputs {
    uint8_t id = 0, misc = 0, attr_index = 0, pel_mask = 0;
    std::size_t vram_size = 0;
    std::array<uint8_t, 5> seq{};
    std::array<uint8_t, 256> gc{}, crtc{};
    std::array<uint8_t, 0x15> attr{};
    std::array<std::array<uint8_t, 3>, 256> dac{};
    bool operator==(const PictureInputs&) const = default;
  };
  PictureInputs picture_inputs() const;
  void update_picture();
  bool redraw_lines(const PageSet& written_since);
  void draw_picture();

  uint8_t id_ = 0xC0;
  uint8_t memory_code_ = 3;
  Window window_;
  LinearWindow linear_;  // window_ seen from segment A000h, when it is linear
  std::array<uint8_t, 4> latch_{};
  bool picture_drawn_ = false;  // picture_ shows what picture_from_ and memory gave
  PictureInputs picture_from_;
  Frame picture_;
  // Arrays for the picture to be drawn into while frames handed out still
  // hold its own; some are held yet, the others free to take (render.cc).
  std::vector<SharedArray<uint8_t>> spares_;
};

/// A 6-bit DAC component as 8 bits: the top bits repeat into the bottom.
inline uint8_t dac_to_8bit(uint8_t six) { return uint8_t((six << 2) | (six >> 4)); }
inline Rgb dac_rgb(const std::array<uint8_t, 3>& c) {
  return Rgb{dac_to_8bit(c[0]), dac_to_8bit(c[1]), dac_to_8bit(c[2])};
}

}  // namespace emu::vga
