// The CPU window at A0000h-BFFFFh and the four memory models behind it:
// planar (Map Mask, write modes 0-3, latches, read modes 0 and 1), odd/even
// (even addresses in planes 0 and 2, odd in 1 and 3), chain-4 (mode 13h) and
// linear (the extended packed and direct-colour modes). The model is picked
// in update_window() whenever a register that selects it is written, so a
// byte costs a bounds check and a switch.
//
// A run of bytes (a string store or move) takes the same rules: the window
// is clipped once, the write logic's registers are read once into a
// PlaneWrite, and each byte then costs a store, or a word of four planes.
#include <algorithm>
#include <cstring>

#include "emu/vga/device.h"

namespace emu {

uint32_t installed_vram_bytes(uint8_t memory_code) { return 0x40000u << (memory_code & 3); }

}  // namespace emu

namespace emu::vga {

namespace {

// The four planes of a planar address as one word: byte p (in memory order)
// is plane p, as vram holds them.
uint32_t load_planes(const uint8_t* p) {
  uint32_t w;
  std::memcpy(&w, p, 4);
  return w;
}
void store_planes(uint8_t* p, uint32_t w) { std::memcpy(p, &w, 4); }
uint32_t planes_word(const std::array<uint8_t, 4>& planes) {
  uint32_t w;
  std::memcpy(&w, planes.data(), 4);
  return w;
}
// The same byte in all four planes.
constexpr uint32_t every_plane(uint8_t v) { return v * 0x01010101u; }
// FFh in plane p where bit p of `bits` is set.
uint32_t planes_of_bits(uint8_t bits) {
  return planes_word({uint8_t(bits & 1 ? 0xFF : 0), uint8_t(bits & 2 ? 0xFF : 0), uint8_t(bits & 4 ? 0xFF : 0),
                      uint8_t(bits & 8 ? 0xFF : 0)});
}
// `data` into the planes of `mask` (a planes_of_bits word), the others kept.
void put_planes(uint8_t* p, uint32_t data, uint32_t mask) { store_planes(p, (load_planes(p) & ~mask) | (data & mask)); }

// The bytes of a run: a fill of one byte, or of two in turn (a word fill),
// or a copy.
struct FillBytes {
  uint8_t first, second;  // at the run's even and odd positions
  uint8_t operator[](std::size_t i) const { return (i & 1) ? second : first; }
  // True when every byte is the same, *value.
  bool uniform(uint8_t* value) const {
    *value = first;
    return first == second;
  }
  // True when the bytes take turns: *even at the run's even positions.
  bool pairs(uint8_t* even, uint8_t* odd) const {
    *even = first;
    *odd = second;
    return true;
  }
  void put(uint8_t* out, std::size_t from, std::size_t n) const {
    if (first == second) {
      std::memset(out, first, n);
      return;
    }
    for (std::size_t i = 0; i < n; ++i) out[i] = (*this)[from + i];
  }
};
struct CopyBytes {
  const uint8_t* from;
  uint8_t operator[](std::size_t i) const { return from[i]; }
  bool uniform(uint8_t*) const { return false; }
  bool pairs(uint8_t*, uint8_t*) const { return false; }
  void put(uint8_t* out, std::size_t at, std::size_t n) const { std::memcpy(out, from + at, n); }
};

// The write logic of the graphics controller, read from its registers once:
// what a CPU byte puts into each of the four planes before the Map Mask.
struct PlaneWrite {
  explicit PlaneWrite(const Device& d, const std::array<uint8_t, 4>& latches)
      : mode(d.gc.write_mode()),
        rotate(d.gc.rotate_count()),
        function(d.gc.logic_function()),
        bit_mask(d.gc.bit_mask()),
        set_reset(planes_of_bits(d.gc.set_reset())),
        enable(planes_of_bits(d.gc.enable_set_reset())),
        latches(planes_word(latches)) {}

  uint32_t planes(uint8_t value) const {
    const uint8_t rotated = uint8_t((value >> rotate) | (value << ((8 - rotate) & 7)));
    uint8_t mask = bit_mask;
    uint32_t data = 0;
    switch (mode) {
      case 0: data = (set_reset & enable) | (every_plane(rotated) & ~enable); break;
      case 1: return latches;
      case 2: data = planes_of_bits(value); break;
      default:
        data = set_reset;
        mask &= rotated;
        break;
    }
    switch (function) {
      case 1: data &= latches; break;
      case 2: data |= latches; break;
      case 3: data ^= latches; break;
      default: break;
    }
    const uint32_t kept = every_plane(mask);
    return (data & kept) | (latches & ~kept);
  }

  int mode, rotate, function;
  uint8_t bit_mask;
  uint32_t set_reset, enable, latches;
};

}  // namespace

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
  written.mark(size_t(planar) * 4);
  put_planes(&vram[size_t(planar) * 4], PlaneWrite(*this, latch_).planes(value), planes_of_bits(plane_mask));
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

// The bytes of a run from window offset `offset` on, all of them inside the
// window, as mem_write stores them one after the other.
template <typename Bytes>
void Device::store_run(uint32_t offset, uint32_t count, const Bytes& bytes) {
  const uint32_t map_mask = planes_of_bits(seq.map_mask());
  const std::size_t planes = vram.size() / 4;
  const PlaneWrite logic(*this, latch_);
  const bool simple = window_.simple_write;
  uint8_t* const m = vram.data();
  switch (window_.kind) {
    case WindowKind::kLinear: {
      const std::size_t at = std::size_t(offset) + window_.write_bank;
      if (at >= vram.size()) return;
      const std::size_t n = std::min<std::size_t>(count, vram.size() - at);
      bytes.put(m + at, 0, n);
      written.mark(at, n);
      return;
    }
    case WindowKind::kChain4: {
      // Byte A in plane A & 3 of planar address A >> 2: vram[A] itself.
      const std::size_t at = std::size_t(offset) + window_.write_bank;
      if (at >= vram.size()) return;
      const std::size_t n = std::min<std::size_t>(count, vram.size() - at);
      const uint8_t enabled = seq.map_mask();
      if (simple && enabled == 0x0F) {
        bytes.put(m + at, 0, n);
      } else if (simple) {
        for (std::size_t i = 0; i < n; ++i) {
          if (enabled >> ((at + i) & 3) & 1) m[at + i] = bytes[i];
        }
      } else {
        for (std::size_t i = 0; i < n; ++i) {
          const std::size_t a = at + i;
          const uint8_t plane = uint8_t(enabled & (1 << (a & 3)));
          put_planes(m + (a & ~std::size_t{3}), logic.planes(bytes[i]), planes_of_bits(plane));
        }
      }
      written.mark(at, n);
      return;
    }
    case WindowKind::kPlanar: {
      const std::size_t at = std::size_t(offset) + window_.write_bank;
      if (at >= planes) return;
      const std::size_t n = std::min<std::size_t>(count, planes - at);
      uint8_t* p = m + at * 4;
      uint8_t value = 0;
      if (bytes.uniform(&value)) {
        // One word of four planes for the whole run.
        const uint32_t data = simple ? every_plane(value) : logic.planes(value);
        if (simple && map_mask == ~0u) {
          std::memset(p, value, n * 4);
        } else {
          for (std::size_t i = 0; i < n; ++i) put_planes(p + i * 4, data, map_mask);
        }
      } else if (simple) {
        for (std::size_t i = 0; i < n; ++i) put_planes(p + i * 4, every_plane(bytes[i]), map_mask);
      } else {
        for (std::size_t i = 0; i < n; ++i) put_planes(p + i * 4, logic.planes(bytes[i]), map_mask);
      }
      written.mark(at * 4, n * 4);
      return;
    }
    case WindowKind::kOddEven: {
      // Even offsets in planes 0 and 2, odd ones in 1 and 3, of the planar
      // address offset & ~1.
      const uint32_t even_mask = map_mask & planes_of_bits(0x05), odd_mask = map_mask & planes_of_bits(0x0A);
      const std::size_t first = (offset & ~1u) + std::size_t(window_.write_bank);
      uint8_t even = 0, odd = 0;
      if (simple && !(offset & 1) && !(count & 1) && count > 0 && bytes.pairs(&even, &odd) &&
          first + count - 2 < planes) {
        // A fill of cells (character and attribute): one word a pair.
        const uint32_t data = (every_plane(even) & even_mask) | (every_plane(odd) & odd_mask);
        for (std::size_t k = 0; k < count; k += 2) put_planes(m + (first + k) * 4, data, even_mask | odd_mask);
        written.mark(first * 4, (count - 2) * 4 + 1);
        return;
      }
      std::size_t i = 0;
      for (; i < count; ++i) {
        const uint32_t o = offset + uint32_t(i);
        const std::size_t at = (o & ~1u) + std::size_t(window_.write_bank);
        if (at >= planes) break;
        const uint32_t data = simple ? every_plane(bytes[i]) : logic.planes(bytes[i]);
        put_planes(m + at * 4, data, (o & 1) ? odd_mask : even_mask);
      }
      if (i > 0) {
        const std::size_t last = ((offset + uint32_t(i) - 1) & ~1u) + std::size_t(window_.write_bank);
        written.mark(first * 4, (last - first) * 4 + 1);
      }
      return;
    }
  }
}

// The part of a run from `address` that the window decodes: the bytes
// before its start and after its end go nowhere, as mem_write drops them.
// False when none is left; else *skipped bytes go before it.
bool Device::clip_run(uint32_t address, uint32_t count, uint32_t* offset, uint32_t* inside, uint32_t* skipped) const {
  const uint64_t begin = std::max<uint64_t>(address, window_.base);
  const uint64_t end = std::min<uint64_t>(uint64_t(address) + count, uint64_t(window_.base) + window_.size);
  if (begin >= end) return false;
  *offset = uint32_t(begin - window_.base);
  *inside = uint32_t(end - begin);
  *skipped = uint32_t(begin - address);
  return true;
}

void Device::mem_fill(uint32_t address, uint32_t count, uint8_t even, uint8_t odd) {
  uint32_t offset = 0, inside = 0, skipped = 0;
  if (!clip_run(address, count, &offset, &inside, &skipped)) return;
  const bool odd_start = (address + skipped) & 1;
  store_run(offset, inside, FillBytes{odd_start ? odd : even, odd_start ? even : odd});
}

void Device::mem_copy(uint32_t address, const uint8_t* from, uint32_t count) {
  uint32_t offset = 0, inside = 0, skipped = 0;
  if (!clip_run(address, count, &offset, &inside, &skipped)) return;
  store_run(offset, inside, CopyBytes{from + skipped});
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
