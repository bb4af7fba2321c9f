// The CPU window at A0000h-BFFFFh and the four memory models behind it:
// planar (Map Mask, write modes 0-3, latches, read modes 0 and 1), odd/even
// (even addresses in planes 0 and 2, odd in 1 and 3), chain-4 (mode 13h) and
// linear (the extended packed and direct-colour modes). The model is picked
// in update_window() whenever a register that selects it is written, so a
// byte costs a bounds check and a switch.
#include <algorithm>

#include "emu/vga/device.h"

namespace emu {

uint32_t installed_vram_bytes(uint8_t memory_code) { return 0x40000u << (memory_code & 3); }

}  // namespace emu

namespace emu::vga {

void Device::update_window() {
  // GC 06h bits 2-3: 128K at A0000h, 64K at A0000h, 32K at B0000h, 32K at B8000h.
  static constexpr uint32_t kBases[4] = {0xA0000, 0xA0000, 0xB0000, 0xB8000};
  static constexpr uint32_t kSizes[4] = {0x20000, 0x10000, 0x8000, 0x8000};
  const int map = gc.memory_map();
  window_.base = kBases[map];
  window_.size = kSizes[map];
  if (ext_mode() != ExtMode::kStandard) {
    window_.kind = WindowKind::kLinear;
  } else if (seq.chain4()) {
    window_.kind = WindowKind::kChain4;
  } else if (!seq.sequential()) {
    window_.kind = WindowKind::kOddEven;
  } else {
    window_.kind = WindowKind::kPlanar;
  }
  // The banks count 64 KB of each plane in the planar models.
  window_.write_bank = gc.write_bank();
  window_.read_bank = gc.read_bank();
  window_.simple_write = gc.write_mode() == 0 && gc.rotate_count() == 0 && gc.logic_function() == 0 &&
                         (gc.enable_set_reset() & 0x0F) == 0 && gc.bit_mask() == 0xFF;
  // Segment A000h covers the first 64 KB of the window when it starts there.
  const bool linear = window_.kind == WindowKind::kLinear && window_.base == 0xA0000;
  linear_.memory = &vram;
  linear_.written = &written;
  linear_.bank = window_.write_bank;
  linear_.size = linear && window_.write_bank < vram.size()
                     ? std::min<uint32_t>({window_.size, 0x10000u, uint32_t(vram.size() - window_.write_bank)})
                     : 0;
}

void Device::load_latches(uint32_t planar) {
  const uint8_t* p = &vram[size_t(planar) * 4];
  latch_ = {p[0], p[1], p[2], p[3]};
}

uint8_t Device::planar_read(uint32_t planar, int plane) {
  load_latches(planar);
  if (!gc.read_mode_compare()) return latch_[plane];
  // Read mode 1: a bit is set where every plane not in Colour Don't Care
  // matches the Colour Compare colour.
  uint8_t result = 0xFF;
  for (int i = 0; i < 4; ++i) {
    if (!(gc.colour_dont_care() & (1 << i))) continue;
    const uint8_t want = (gc.colour_compare() & (1 << i)) ? 0xFF : 0x00;
    result &= uint8_t(~(latch_[i] ^ want));
  }
  return result;
}

void Device::planar_write(uint32_t planar, uint8_t value, uint8_t plane_mask) {
  const uint8_t set_reset = gc.set_reset(), enable = gc.enable_set_reset();
  const int rotate = gc.rotate_count(), function = gc.logic_function();
  const uint8_t rotated = uint8_t((value >> rotate) | (value << ((8 - rotate) & 7)));
  uint8_t mask = gc.bit_mask();
  std::array<uint8_t, 4> data{};
  const int write_mode = gc.write_mode();
  for (int i = 0; i < 4; ++i) {
    const uint8_t sr = (set_reset & (1 << i)) ? 0xFF : 0x00;
    switch (write_mode) {
      case 0: data[i] = (enable & (1 << i)) ? sr : rotated; break;
      case 1: data[i] = latch_[i]; break;
      case 2: data[i] = (value & (1 << i)) ? 0xFF : 0x00; break;
      case 3: data[i] = sr; break;
    }
  }
  if (write_mode != 1) {
    if (write_mode == 3) mask &= rotated;
    for (int i = 0; i < 4; ++i) {
      switch (function) {
        case 1: data[i] &= latch_[i]; break;
        case 2: data[i] |= latch_[i]; break;
        case 3: data[i] ^= latch_[i]; break;
        default: break;
      }
      data[i] = uint8_t((data[i] & mask) | (latch_[i] & ~mask));
    }
  }
  uint8_t* p = &vram[size_t(planar) * 4];
  written.mark(size_t(planar) * 4);
  for (int i = 0; i < 4; ++i) {
    if (plane_mask & (1 << i)) p[i] = data[i];
  }
}

void Device::mem_write(uint32_t address, uint8_t value) {
  const uint32_t offset = address - window_.base;
  if (offset >= window_.size) return;
  const uint8_t map_mask = seq.map_mask();
  switch (window_.kind) {
    case WindowKind::kLinear: {
      const uint32_t at = offset + window_.write_bank;
      if (at < vram.size()) {
        vram[at] = value;
        written.mark(at);
      }
      return;
    }
    case WindowKind::kChain4: {
      const uint32_t at = offset + window_.write_bank;
      if (at >= vram.size()) return;
      const uint8_t plane = uint8_t(1 << (at & 3));
      if (window_.simple_write) {
        if (map_mask & plane) vram[at] = value;
        written.mark(at);
      } else {
        planar_write(at >> 2, value, map_mask & plane);
      }
      return;
    }
    case WindowKind::kPlanar: {
      const uint32_t at = offset + window_.write_bank;
      if (at >= vram.size() / 4) return;
      if (window_.simple_write) {
        uint8_t* p = &vram[size_t(at) * 4];
        written.mark(size_t(at) * 4);
        if (map_mask & 1) p[0] = value;
        if (map_mask & 2) p[1] = value;
        if (map_mask & 4) p[2] = value;
        if (map_mask & 8) p[3] = value;
      } else {
        planar_write(at, value, map_mask);
      }
      return;
    }
    case WindowKind::kOddEven: {
      const uint32_t at = (offset & ~1u) + window_.write_bank;
      if (at >= vram.size() / 4) return;
      planar_write(at, value, map_mask & ((offset & 1) ? 0x0A : 0x05));
      return;
    }
  }
}

// A string store: the byte path for each byte, or one fill where the window
// stores bytes unchanged (linear, chain-4 and plain planar writes with every
// plane enabled, odd/even text with the write logic passing data through).
void Device::mem_fill(uint32_t address, uint32_t count, uint8_t even, uint8_t odd) {
  const uint32_t offset = address - window_.base;
  const bool inside = offset < window_.size && count <= window_.size - offset;
  const uint8_t map_mask = seq.map_mask();
  const bool all_planes = window_.simple_write && map_mask == 0x0F;
  if (inside && (window_.kind == WindowKind::kLinear || (window_.kind == WindowKind::kChain4 && all_planes))) {
    fill_bytes(offset + window_.write_bank, count, (address & 1) ? odd : even, (address & 1) ? even : odd);
    return;
  }
  if (inside && window_.kind == WindowKind::kPlanar && all_planes && even == odd) {
    const std::size_t planes = vram.size() / 4, at = std::size_t(offset) + window_.write_bank;
    if (at < planes) {
      const std::size_t n = std::min<std::size_t>(count, planes - at) * 4;
      std::fill_n(vram.begin() + at * 4, n, even);
      written.mark(at * 4, n);
    }
    return;
  }
  if (inside && window_.kind == WindowKind::kOddEven && window_.simple_write) {
    const std::size_t planes = vram.size() / 4;
    for (uint32_t i = 0; i < count; ++i) {
      const uint32_t o = offset + i, at = (o & ~1u) + window_.write_bank;
      if (at >= planes) continue;
      const uint8_t value = ((address + i) & 1) ? odd : even;
      const uint8_t mask = map_mask & ((o & 1) ? 0x0A : 0x05);
      uint8_t* p = &vram[std::size_t(at) * 4];
      written.mark(std::size_t(at) * 4);
      for (int plane = 0; plane < 4; ++plane) {
        if (mask & (1 << plane)) p[plane] = value;
      }
    }
    return;
  }
  for (uint32_t i = 0; i < count; ++i) mem_write(address + i, ((address + i) & 1) ? odd : even);
}

// `count` bytes of video memory from `at`, `first` and `second` in turn;
// bytes past the installed memory are dropped.
void Device::fill_bytes(std::size_t at, std::size_t count, uint8_t first, uint8_t second) {
  if (at >= vram.size()) return;
  count = std::min(count, vram.size() - at);
  written.mark(at, count);
  if (first == second) {
    std::fill_n(vram.begin() + at, count, first);
    return;
  }
  for (std::size_t i = 0; i < count; ++i) vram[at + i] = (i & 1) ? second : first;
}

uint8_t Device::mem_read(uint32_t address) {
  const uint32_t offset = address - window_.base;
  if (offset >= window_.size) return 0xFF;
  switch (window_.kind) {
    case WindowKind::kLinear: {
      const uint32_t at = offset + window_.read_bank;
      return at < vram.size() ? vram[at] : 0xFF;
    }
    case WindowKind::kChain4: {
      const uint32_t at = offset + window_.read_bank;
      if (at >= vram.size()) return 0xFF;
      return planar_read(at >> 2, int(at & 3));
    }
    case WindowKind::kPlanar: {
      const uint32_t at = offset + window_.read_bank;
      if (at >= vram.size() / 4) return 0xFF;
      return planar_read(at, gc.read_map());
    }
    case WindowKind::kOddEven: {
      const uint32_t at = (offset & ~1u) + window_.read_bank;
      if (at >= vram.size() / 4) return 0xFF;
      return planar_read(at, int((offset & 1) | (gc.read_map() & 2)));
    }
  }
  return 0xFF;
}

}  // namespace emu::vga
