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
#include <cstdint>
#include <vector>

#include "emu/frame.h"
#include "emu/q5820.h"

namespace emu {
struct MonitorTiming;
}

namespace emu::vga {

// Extended display mode, GC 14h bits 0-2.
enum class ExtMode : uint8_t { standard = 0, packed8 = 1, direct555 = 2, direct565 = 3, direct24 = 4 };

struct MiscState {
  uint8_t output = 0x67;  // 3C2h write / 3CCh read: bit 0 CRTC at 3Dxh, bits 2-3 clock select
  uint8_t status = 0x00;  // 3DAh: bits 0 and 3 toggle on each read
};

struct SequencerState {
  uint8_t index = 0;
  std::array<uint8_t, 5> regs{0x03, 0x00, 0x0F, 0x00, 0x02};  // 00h reset .. 04h memory mode
};

struct GraphicsState {
  uint8_t index = 0;
  std::array<uint8_t, 256> regs{};  // 00h-08h VGA; 0Ah, 10h-18h, FFh extensions
};

struct CrtcState {
  uint8_t index = 0;
  std::array<uint8_t, 256> regs{};  // 00h-18h VGA; 81h-83h, FFh extensions
};

struct AttributeState {
  uint8_t index = 0x20;    // bits 0-4 register, bit 5 palette address source
  bool data_next = false;  // the 3C0h flip-flop: false = the next write is an index
  std::array<uint8_t, 0x15> regs{};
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
enum class WindowKind : uint8_t { planar, odd_even, chain4, linear };

struct Window {
  WindowKind kind = WindowKind::planar;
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
  uint8_t mem_read(uint32_t address);
  void mem_write(uint32_t address, uint8_t value);
  const LinearWindow& linear_window() const { return linear_; }

  uint8_t raw(int block, uint8_t index) const;
  void set_raw(int block, uint8_t index, uint8_t value);

  Frame render(uint16_t mode) const;
  MonitorTiming timing() const;

  // The controller answers the probe with bit 7 set and bit 3 clear.
  bool present() const { return (id_ & 0x80) && !(id_ & 0x08); }
  ExtMode ext_mode() const;

  MiscState misc;
  SequencerState seq;
  GraphicsState gc;
  CrtcState crtc;
  AttributeState attr;
  DacState dac;
  std::vector<uint8_t> vram;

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
  // misc.cc
  uint8_t input_status_1();
  bool crtc_port(uint16_t port) const;
  // memory.cc
  void update_window();
  void load_latches(uint32_t planar);
  void planar_write(uint32_t planar, uint8_t value, uint8_t plane_mask);
  uint8_t planar_read(uint32_t planar, int plane);

  uint8_t id_ = 0xC0;
  uint8_t memory_code_ = 3;
  Window window_;
  LinearWindow linear_;  // window_ seen from segment A000h, when it is linear
  std::array<uint8_t, 4> latch_{};
};

/// Bytes of video memory the memory strap installs (0-3: 256K, 512K, 1M, 2M).
uint32_t installed_bytes(uint8_t memory_code);

/// The 6-bit DAC contents at power-on (the VGA's default 256-colour set).
std::array<std::array<uint8_t, 3>, 256> default_dac();

}  // namespace emu::vga
