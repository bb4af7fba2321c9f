// The Q5820 graphics controller: a VGA core (Misc Output, sequencer, graphics
// controller, CRT controller, attribute controller, DAC) with the extended
// registers behind GC FFh and CRTC FFh, and up to 2 MB of video memory seen
// through the CPU window at A0000h-BFFFFh.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "emu/frame.h"
#include "emu/written_pages.h"

namespace emu {

struct Straps;

/// Where CPU writes to segment A000h land while the window maps video memory
/// linearly (the packed and direct-colour modes): byte bank + offset of
/// *memory, for offsets below size. size is 0 in the other memory models.
/// The device keeps it current whenever a register that selects the window
/// changes; the bus takes it as its fast path.
struct LinearWindow {
  std::vector<uint8_t>* memory = nullptr;
  uint32_t bank = 0;
  uint32_t size = 0;
  WrittenPages* written = nullptr;  // a store through the window marks its page here
};

/// Bytes of video memory the memory strap (0-3) installs: 256K, 512K, 1M, 2M.
uint32_t installed_vram_bytes(uint8_t memory_code);

class Q5820 {
 public:
  enum class Block { kSeq, kGc, kCrtc, kAttr };

  Q5820();
  ~Q5820();
  Q5820(const Q5820&) = delete;
  Q5820& operator=(const Q5820&) = delete;

  /// Registers to their reset values, memory cleared, straps applied.
  void power_on(const Straps& straps);

  // The CPU's view: I/O ports and the memory window.
  uint8_t io_read(uint16_t port);
  void io_write(uint16_t port, uint8_t value);
  /// A string output of `count` bytes to one port (rep outsb): the same as
  /// io_write of each in turn.
  void io_write_string(uint16_t port, const uint8_t* bytes, std::size_t count);
  uint8_t mem_read(uint32_t address);  // physical address A0000h-BFFFFh
  void mem_write(uint32_t address, uint8_t value);
  /// A string store of `count` bytes from `address` (rep stosb, or rep stosw
  /// with `even` the low byte): the same as mem_write of each byte in turn.
  void mem_fill(uint32_t address, uint32_t count, uint8_t even, uint8_t odd);
  /// A string move of `count` bytes into the window from `address` (rep
  /// movsb): the same as mem_write of from[0], from[1]... in turn.
  void mem_copy(uint32_t address, const uint8_t* from, uint32_t count);
  /// The linear write window; the reference stays valid for the device's life.
  const LinearWindow& linear_write_window() const;

  // Direct access for the state file, vtu-pc and tests: no locks, no side effects.
  uint8_t reg(Block block, uint8_t index) const;
  void set_reg(Block block, uint8_t index, uint8_t value);
  uint8_t misc() const;
  void set_misc(uint8_t value);
  Rgb dac(int index) const;  // 8-bit components
  void set_dac(int index, Rgb colour);
  /// The installed video memory, 4 planes interleaved or linear as the
  /// device keeps it. Handed out for writing, all of it counts as written.
  std::vector<uint8_t>& vram();
  const std::vector<uint8_t>& vram() const;
  /// The 4 KiB pages of video memory (page p holds bytes p * 4096 on) that
  /// anything wrote since the last call, in order; the next call starts from
  /// none. A store window armed on the memory counts as written whole.
  std::vector<uint32_t> take_written_pages();

  /// The picture the registers and memory give now; `mode` is the BIOS mode
  /// number, carried into the frame for naming.
  Frame render(uint16_t mode) const;
  MonitorTiming timing() const;

 private:
  struct State;
  State* s_;
};

}  // namespace emu
