// The video BIOS's mode set against a memset of the bytes it clears, the
// two in turn in every iteration, the ratio as a counter (at most 1.2).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "emu/bios/video_bios.h"
#include "emu/machine.h"
#include "emu/trace.h"
#include "harness/testing/test_pc.h"
#include "reference.h"

namespace {

using bench::run_pair;

// Mode 107h (1280x1024, 256 colours) clears 1280 x 1024 bytes.
constexpr size_t kBytes107h = 1280u * 1024u;

void BM_ModeSet107hAgainstMemset(benchmark::State& state) {
  harness::TestPc pc;
  pc.machine().trace().record(false);
  std::vector<uint8_t> flat(kBytes107h, 1);
  run_pair(
      state, "bios_ms", [&] { pc.machine().bios().set_mode(0x107); }, "memset_ms",
      [&] { bench::memset_of(flat, int(state.iterations() & 0x7F)); });
}
BENCHMARK(BM_ModeSet107hAgainstMemset)->Unit(benchmark::kMillisecond);

}  // namespace
