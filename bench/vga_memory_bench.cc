// Bytes through the controller's CPU window against a flat array loop: the
// packed 8-bit grid, the planar bars and the direct-colour ramp write
// millions of bytes this way.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "emu/machine.h"
#include "emu/q5820.h"

namespace {

void port(emu::Q5820& v, uint16_t index_port, uint8_t index, uint8_t value) {
  v.io_write(index_port, index);
  v.io_write(uint16_t(index_port + 1), value);
}

// A controller with GC 14h = `ext`, full access, a 64K window at A0000h and
// the sequencer's memory mode `seq04`.
void controller(emu::Q5820& v, uint8_t ext, uint8_t seq04) {
  v.power_on(emu::Straps{});
  port(v, 0x3CE, 0xFF, 0x07);
  port(v, 0x3CE, 0x05, ext ? 0x40 : 0x00);
  port(v, 0x3CE, 0x06, 0x05);
  port(v, 0x3C4, 0x04, seq04);
  port(v, 0x3C4, 0x02, 0x0F);
  port(v, 0x3CE, 0x14, ext);
}

// 1 MB through the window, 16 banks of 64 KB.
void write_banks(emu::Q5820& v, benchmark::State& state) {
  for (auto _ : state) {
    for (uint8_t bank = 0; bank < 16; ++bank) {
      port(v, 0x3CE, 0x10, uint8_t(0x80 | bank));
      for (uint32_t offset = 0; offset < 0x10000; ++offset) {
        v.mem_write(0xA0000 + offset, uint8_t(offset));
      }
    }
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * 16 * 0x10000);
}

void BM_PackedWindow(benchmark::State& state) {
  emu::Q5820 v;
  controller(v, 0x01, 0x0E);
  write_banks(v, state);
}
BENCHMARK(BM_PackedWindow);

void BM_DirectColourWindow(benchmark::State& state) {
  emu::Q5820 v;
  controller(v, 0x03, 0x0E);
  write_banks(v, state);
}
BENCHMARK(BM_DirectColourWindow);

void BM_PlanarWindow(benchmark::State& state) {
  emu::Q5820 v;
  controller(v, 0x00, 0x06);
  for (auto _ : state) {
    for (uint8_t bank = 0; bank < 2; ++bank) {
      port(v, 0x3CE, 0x10, uint8_t(0x80 | bank));
      for (uint32_t offset = 0; offset < 0x10000; ++offset) {
        if ((offset & 3) == 0) port(v, 0x3C4, 0x02, uint8_t(offset >> 2) & 0x0F);
        v.mem_write(0xA0000 + offset, 0xFF);
      }
    }
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * 2 * 0x10000);
}
BENCHMARK(BM_PlanarWindow);

void BM_PlanarWindowWithBitMask(benchmark::State& state) {
  emu::Q5820 v;
  controller(v, 0x00, 0x06);
  port(v, 0x3CE, 0x08, 0x3C);
  port(v, 0x3CE, 0x03, 0x18);
  for (auto _ : state) {
    for (uint32_t offset = 0; offset < 0x10000; ++offset) {
      v.mem_write(0xA0000 + offset, uint8_t(offset));
    }
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * 0x10000);
}
BENCHMARK(BM_PlanarWindowWithBitMask);

void BM_FlatArray(benchmark::State& state) {
  std::vector<uint8_t> memory(1 << 20);
  for (auto _ : state) {
    for (uint32_t i = 0; i < memory.size(); ++i) memory[i] = uint8_t(i);
    benchmark::DoNotOptimize(memory.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(memory.size()));
}
BENCHMARK(BM_FlatArray);

}  // namespace
