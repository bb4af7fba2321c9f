#include "emu/machine.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "emu/bios/video_bios.h"
#include "emu/clock.h"
#include "emu/heap.h"
#include "emu/keyboard.h"
#include "emu/testing/machine_fixture.h"
#include "emu/trace.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/dos.h"
#include "platform/heap.h"
#include "platform/interrupts.h"
#include "platform/memory.h"
#include "platform/ports.h"

namespace emu {
namespace {

using testing::MachineFixture;

TEST(MachineBus, PortAccessesAreTracedInOrder) {
  MachineFixture pc;
  pc.machine().trace().clear();
  platform::out8(0x3CE, 0x05);
  uint8_t gc05 = platform::in8(0x3CF);
  platform::out16(0x3CE, 0x4005);  // GC 05h <- 40h as one word
  uint8_t again = platform::in8(0x3CF);
  EXPECT_EQ(again, 0x40);
  char expect_in[32];
  std::snprintf(expect_in, sizeof expect_in, "in8 03CF %02X", gc05);
  EXPECT_EQ(pc.machine().trace().lines(),
            (std::vector<std::string>{"out8 03CE 05", expect_in, "out16 03CE 4005", "in8 03CF 40"}));
}

// A reader takes the lines as they come, whether they are kept or not; with
// the ports left out, the interrupts are traced as before.
TEST(MachineBus, AReaderTakesTheLinesAndThePortsCanBeLeftOut) {
  MachineFixture pc;
  Trace& trace = pc.machine().trace();
  std::vector<std::string> read;
  trace.set_reader([&read](std::string_view line) { read.emplace_back(line); });
  trace.clear();
  trace.record(false);
  platform::out8(0x3CE, 0x05);
  trace.trace_ports(false);
  platform::out16(0x3CE, 0x4005);
  platform::in8(0x3CF);
  platform::Regs r;
  r.ax = 0x0F00;
  platform::int86(0x10, r);
  trace.set_reader(nullptr);
  platform::out8(0x3CE, 0x05);
  ASSERT_EQ(read.size(), 2u);
  EXPECT_EQ(read[0], "out8 03CE 05");
  EXPECT_EQ(read[1].substr(0, 40), "int 10 AX=0F00 BX=0000 CX=0000 DX=0000 -");
  EXPECT_TRUE(trace.lines().empty());
}

TEST(MachineBus, WordOutputReachesIndexThenData) {
  MachineFixture pc;
  // Sequencer 02h (map mask) through one word, read back through the bytes.
  platform::out16(0x3C4, 0x0A02);
  platform::out8(0x3C4, 0x02);
  EXPECT_EQ(platform::in8(0x3C5) & 0x0F, 0x0A);
}

TEST(MachineBus, ConventionalMemoryAndTheVideoWindow) {
  MachineFixture pc;
  platform::poke16(0x1234, 0x0010, 0xBEEF);
  EXPECT_EQ(platform::peek8(0x1234, 0x0010), 0xEF);
  EXPECT_EQ(platform::peek16(0x1000, 0x2350), 0xBEEF);  // the same physical address
  EXPECT_FALSE(pc.machine().full_screen());

  platform::poke16(0xB800, 0x0000, 0x1F41);  // 'A' white on blue at the top left
  EXPECT_TRUE(pc.machine().full_screen());
  EXPECT_EQ(pc.cell(1, 1), 0x1F41);
  EXPECT_EQ(platform::peek16(0xB800, 0x0000), 0x1F41);
}

// A string store or move from the program lands where the same bytes stored
// one by one would: the offset wraps within the segment, and a run may begin
// or end outside the controller's window, in conventional memory.
TEST(MachineBus, RunsLandAsTheirBytesStoredOneByOne) {
  struct Case {
    const char* name;
    uint16_t mode, segment, offset;
    uint32_t count;
  };
  const Case cases[] = {
      {"colour text, inside the page", 0x03, 0xB800, 0x0100, 0x0F01},
      {"colour text, past the 32K map into memory", 0x03, 0xB800, 0x7FF1, 0x20},
      {"conventional memory into the window", 0x13, 0x9000, 0xFFF0, 0x20},
      {"the window wraps at the segment end", 0x101, 0xA000, 0xFFF0, 0x30},
      {"more than a segment", 0x101, 0xA000, 0x8000, 0x18000},
      {"the top of memory wraps at 1 MB", 0x03, 0xFFFF, 0xFFF8, 0x10},
      {"nothing", 0x101, 0xA000, 0x0000, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> from(c.count);
    for (uint32_t i = 0; i < c.count; ++i) from[i] = uint8_t(i * 5 + 3);
    // Each way into memory on a machine of its own, seen through the bus.
    struct Seen {
      std::vector<uint8_t> vram, bytes;
      std::vector<uint32_t> pages;
      bool full_screen;
    };
    auto seen = [&](const std::function<void(Machine&)>& store) {
      MachineFixture pc({}, testing::Binding::kUnbound);
      Machine& m = pc.machine();
      EXPECT_TRUE(m.bios().set_mode(c.mode));
      m.clear_full_screen();
      m.vga().take_written_pages();
      store(m);
      Seen s{std::as_const(m.vga()).vram(), {}, m.vga().take_written_pages(), m.full_screen()};
      for (uint32_t i = 0; i < c.count + 2; ++i) s.bytes.push_back(m.read8(c.segment, uint16_t(c.offset - 1 + i)));
      return s;
    };
    const Seen one_by_one_fill = seen([&](Machine& m) {
      for (uint32_t i = 0; i < c.count; ++i) m.poke8(c.segment, uint16_t(c.offset + i), 0xC5);
    });
    const Seen filled = seen([&](Machine& m) { m.poke_fill(c.segment, c.offset, 0xC5, c.count); });
    EXPECT_TRUE(filled.vram == one_by_one_fill.vram);
    EXPECT_EQ(filled.bytes, one_by_one_fill.bytes);
    EXPECT_EQ(filled.pages, one_by_one_fill.pages);
    EXPECT_EQ(filled.full_screen, one_by_one_fill.full_screen);

    const Seen one_by_one_copy = seen([&](Machine& m) {
      for (uint32_t i = 0; i < c.count; ++i) m.poke8(c.segment, uint16_t(c.offset + i), from[i]);
    });
    const Seen copied = seen([&](Machine& m) { m.poke_copy(c.segment, c.offset, from.data(), c.count); });
    EXPECT_TRUE(copied.vram == one_by_one_copy.vram);
    EXPECT_EQ(copied.bytes, one_by_one_copy.bytes);
    EXPECT_EQ(copied.pages, one_by_one_copy.pages);
    EXPECT_EQ(copied.full_screen, one_by_one_copy.full_screen);
  }
}

// Selects the bank of the graphics window by port writes.
void select_bank(uint8_t bank) {
  platform::out8(0x3CE, 0xFF);
  platform::out8(0x3CF, 0x07);
  platform::out8(0x3CE, 0x10);
  platform::out8(0x3CF, static_cast<uint8_t>(bank | 0x80));
}

// The program's stores into a linear window (packed and direct-colour modes)
// land where the banks and the installed memory say, like any other store.
TEST(MachineBus, StoresIntoALinearWindowFollowBanksAndInstalledMemory) {
  Straps straps;
  straps.memory = 2;  // 1 MB
  MachineFixture pc(straps);
  ASSERT_TRUE(pc.machine().bios().set_mode(0x101));
  std::vector<uint8_t>& vram = pc.machine().vga().vram();
  platform::poke8(0xA000, 0x1234, 0x5A);
  EXPECT_EQ(vram[0x1234], 0x5A);
  EXPECT_TRUE(pc.machine().full_screen());

  select_bank(3);
  platform::poke8(0xA000, 0xFFFF, 0x77);
  EXPECT_EQ(vram[0x3FFFF], 0x77);
  select_bank(0x10);  // 1 MB and up: not installed, the store goes nowhere
  const std::vector<uint8_t> before = vram;
  platform::poke8(0xA000, 0x0000, 0x99);
  EXPECT_EQ(vram, before);

  // Outside segment A000h and in the planar modes the store takes the full path.
  ASSERT_TRUE(pc.machine().bios().set_mode(0x12));
  platform::out16(0x3C4, 0x0402);  // Map Mask: plane 2 only
  platform::poke8(0xA000, 0x0010, 0xFF);
  EXPECT_EQ(vram[0x10 * 4 + 2], 0xFF);
  EXPECT_EQ(vram[0x10 * 4 + 0], 0x00);
}

// A run of stores into a linear window goes straight to video memory; every
// other call between two runs may move or end the window, and the second run
// must land where the device says, as it would byte by byte.
struct BetweenStores {
  const char* between;
  std::function<void(Machine&)> call;
  uint32_t lands_at;  // where a store to A000:0100h lands; ~0u: in plane 1 of a planar mode
};

// The calls that may come between two runs of stores in mode 101h, bank 1.
std::vector<BetweenStores> calls_between_stores() {
  return {
      {"a bank switch by port writes", [](Machine&) { select_bank(2); }, 0x20100},
      {"a word write to the bank register",
       [](Machine&) {
         platform::out16(0x3CE, 0x07FF);
         platform::out16(0x3CE, 0x8510);
       },
       0x50100},
      {"a mode set through int 10h",
       [](Machine&) {
         platform::Regs r;
         r.ax = 0x0012;
         platform::int86(0x10, r);
         platform::out16(0x3C4, 0x0202);  // Map Mask: plane 1 only
       },
       ~0u},
      {"a mode set by the host",
       [](Machine& m) {
         m.bios().set_mode(0x12);
         m.vga().set_reg(Q5820::Block::kSeq, 0x02, 0x02);
       },
       ~0u},
      {"the host switching the bank",
       [](Machine& m) {
         m.vga().set_reg(Q5820::Block::kGc, 0xFF, 0x07);
         m.vga().set_reg(Q5820::Block::kGc, 0x10, 0x83);
       },
       0x30100},
      {"a read of the window", [](Machine&) { platform::peek8(0xA000, 0); }, 0x10100},
      {"a key poll",
       [](Machine& m) {
         m.keyboard().push(0x011B);
         platform::Regs r;
         r.ax = 0x0100;
         platform::int86(0x16, r);
       },
       0x10100},
      {"a clock reading", [](Machine&) { platform::clock_seconds(); }, 0x10100},
  };
}

TEST(MachineBus, StoresAfterAnyOtherCallLandWhereTheWindowIsThen) {
  for (const BetweenStores& c : calls_between_stores()) {
    SCOPED_TRACE(c.between);
    MachineFixture pc;
    ASSERT_TRUE(pc.machine().bios().set_mode(0x101));
    select_bank(1);
    for (uint16_t at = 0; at < 0x200; ++at) platform::poke8(0xA000, at, 0x11);
    ASSERT_EQ(pc.machine().vga().vram()[0x10100], 0x11);
    c.call(pc.machine());
    EXPECT_TRUE(pc.machine().full_screen());
    platform::poke8(0xA000, 0x0100, 0x5A);
    EXPECT_FALSE(pc.machine().waiting()) << "a store ends a wait";
    const std::vector<uint8_t>& vram = pc.machine().vga().vram();
    if (c.lands_at == ~0u) {
      EXPECT_EQ(vram[0x100 * 4 + 1], 0x5A);
      EXPECT_EQ(vram[0x100 * 4 + 0], 0x00);
    } else {
      EXPECT_EQ(vram[c.lands_at], 0x5A);
      if (c.lands_at != 0x10100) {
        EXPECT_EQ(vram[0x10100], 0x11);
      }
    }
  }
}

// The stores of one machine never reach another bound after it, nor memory
// that a power-on with less of it has given back.
TEST(MachineBus, StoresFollowTheBoundMachineAndItsInstalledMemory) {
  MachineFixture first;
  ASSERT_TRUE(first.machine().bios().set_mode(0x101));
  for (uint16_t at = 0; at < 0x100; ++at) platform::poke8(0xA000, at, 0x22);
  {
    Straps small;
    small.memory = 1;  // 512K
    MachineFixture second(small);
    ASSERT_TRUE(second.machine().bios().set_mode(0x101));
    platform::poke8(0xA000, 0x0010, 0x33);
    EXPECT_EQ(second.machine().vga().vram()[0x10], 0x33);
    EXPECT_EQ(first.machine().vga().vram()[0x10], 0x22);
  }
  bind(&first.machine());
  platform::poke8(0xA000, 0x0010, 0x44);
  EXPECT_EQ(first.machine().vga().vram()[0x10], 0x44);
  first.machine().straps().memory = 0;  // 256K after the next power-on
  first.machine().power_on();
  ASSERT_TRUE(first.machine().bios().set_mode(0x13));
  platform::poke8(0xA000, 0x0010, 0x55);
  EXPECT_EQ(first.machine().vga().vram().size(), 0x40000u);
}

TEST(MachineInterrupts, TraceLineShowsRegistersBeforeAndAfter) {
  MachineFixture pc;
  pc.machine().trace().clear();
  platform::Regs r;
  r.ax = 0x6601;
  platform::int86(0x21, r);
  r = {};
  r.ax = 0x3000;  // not offered
  platform::int86(0x21, r);
  EXPECT_TRUE(r.carry);
  EXPECT_EQ(pc.machine().trace().lines(),
            (std::vector<std::string>{
                "int 21 AX=6601 BX=0000 CX=0000 DX=0000 -> AX=6601 BX=01B5 CX=0000 DX=01B5 CF=0 ZF=0",
                "int 21 AX=3000 BX=0000 CX=0000 DX=0000 -> AX=3000 BX=0000 CX=0000 DX=0000 CF=1 ZF=0"}));
}

TEST(MachineInterrupts, CodePageComesFromTheStraps) {
  Straps s;
  s.codepage = 932;
  MachineFixture pc(s);
  platform::Regs r;
  r.ax = 0x6601;
  r.carry = true;
  platform::int86(0x21, r);
  EXPECT_FALSE(r.carry);
  EXPECT_EQ(r.bx, 932);
  EXPECT_EQ(r.dx, 932);
}

TEST(MachineInterrupts, ModeSetMakesTheDisplayFullScreen) {
  MachineFixture pc;
  platform::Regs r;
  r.ax = 0x0F00;  // get mode: no mode set
  platform::int86(0x10, r);
  EXPECT_FALSE(pc.machine().full_screen());
  r = {};
  r.ax = 0x4F02;
  r.bx = 0x0101;
  platform::int86(0x10, r);
  EXPECT_TRUE(pc.machine().full_screen());
}

TEST(KeyboardBios, PollThenReadWithAndWithoutKeys) {
  MachineFixture pc;
  pc.machine().keyboard().push({0x011B, 0x4800});
  platform::Regs r;
  r.ax = 0x0100;
  platform::int86(0x16, r);
  EXPECT_FALSE(r.zero);
  EXPECT_EQ(r.ax, 0x011B);  // shown, not taken
  r.ax = 0x0000;
  platform::int86(0x16, r);
  EXPECT_EQ(r.ax, 0x011B);
  r.ax = 0x1000;  // the enhanced read works alike
  platform::int86(0x16, r);
  EXPECT_EQ(r.ax, 0x4800);

  // With a source that has nothing yet: ZF set, AX as it was.
  pc.machine().keyboard().set_source([](int timeout_ms) -> std::optional<uint16_t> {
    if (timeout_ms < 0) return 0x1C0D;
    return std::nullopt;
  });
  r.ax = 0x0100;
  platform::int86(0x16, r);
  EXPECT_TRUE(r.zero);
  EXPECT_EQ(r.ax, 0x0100);
  r.ax = 0x0000;
  platform::int86(0x16, r);
  EXPECT_EQ(r.ax, 0x1C0D);
}

TEST(KeyboardBios, UsedUpScriptEndsPollsAndReads) {
  MachineFixture pc;
  platform::Regs r;
  r.ax = 0x0100;
  EXPECT_THROW(platform::int86(0x16, r), KeysExhausted);
  r.ax = 0x0000;
  EXPECT_THROW(platform::int86(0x16, r), KeysExhausted);
  r.ax = 0x0700;
  EXPECT_THROW(platform::int86(0x21, r), KeysExhausted);
  EXPECT_THROW(platform::con_read_key(), KeysExhausted);
  // A source that says no key will ever come ends a read too.
  pc.machine().keyboard().set_source([](int) -> std::optional<uint16_t> { return std::nullopt; });
  r.ax = 0x0000;
  EXPECT_THROW(platform::int86(0x16, r), KeysExhausted);
}

// A program that loops on "key waiting?" with nothing between waits in the
// key source (it sleeps until a key comes); a poll after anything else only
// looks for a short while, and input that closes ends a loop of polls.
TEST(KeyboardBios, ALoopOfPollsWaitsInTheSource) {
  MachineFixture pc;
  std::vector<int> timeouts;
  bool closed = false;
  pc.machine().keyboard().set_source([&](int timeout_ms) -> std::optional<uint16_t> {
    timeouts.push_back(timeout_ms);
    if (timeout_ms < 0 && !closed) return 0x1C0D;
    return std::nullopt;
  });
  platform::Regs r;
  auto poll = [&] {
    r = platform::Regs{};
    r.ax = 0x0100;
    platform::int86(0x16, r);
    return !r.zero;
  };
  EXPECT_FALSE(poll());
  EXPECT_TRUE(poll()) << "the second empty poll in a row waits for the key";
  ASSERT_EQ(timeouts.size(), 2u);
  EXPECT_GE(timeouts[0], 0);
  EXPECT_LE(timeouts[0], 20) << "a first poll must not hold the program up";
  EXPECT_EQ(timeouts[1], -1);
  r = platform::Regs{};
  platform::int86(0x16, r);  // takes the key
  EXPECT_EQ(r.ax, 0x1C0D);

  // Polls with the clock read between them: each only looks.
  timeouts.clear();
  for (int i = 0; i < 3; ++i) {
    EXPECT_FALSE(poll());
    platform::clock_seconds();
  }
  for (int t : timeouts) EXPECT_GE(t, 0);
  // Drawing between polls: the same.
  timeouts.clear();
  for (int i = 0; i < 3; ++i) {
    EXPECT_FALSE(poll());
    platform::out8(0x3CE, 0x00);
  }
  for (int t : timeouts) EXPECT_GE(t, 0);

  // The input closes while the program loops on polls: the run ends.
  closed = true;
  EXPECT_FALSE(poll());
  EXPECT_THROW(poll(), KeysExhausted);
}

TEST(DosInput, ExtendedKeysGiveZeroThenTheScanCode) {
  MachineFixture pc;
  pc.machine().keyboard().push({0x1579, 0x4800, 0x48E0, 0x3B00, 0x011B});
  std::vector<int> got;
  platform::Regs r;
  for (int i = 0; i < 4; ++i) {
    r.ax = 0x0700;
    platform::int86(0x21, r);
    got.push_back(r.al());
  }
  for (int i = 0; i < 4; ++i) got.push_back(platform::con_read_key());
  EXPECT_EQ(got, (std::vector<int>{0x79, 0x00, 0x48, 0x00, 0x48, 0x00, 0x3B, 0x1B}));
  EXPECT_EQ(pc.machine().keyboard().taken(), (std::vector<uint16_t>{0x1579, 0x4800, 0x48E0, 0x3B00, 0x011B}));
}

TEST(Waiting, OnWaitOncePerWaitAndKind) {
  MachineFixture pc;
  std::vector<WaitKind> waits;
  pc.machine().on_wait = [&](WaitKind k) { waits.push_back(k); };
  pc.machine().keyboard().set_source([n = 0](int timeout_ms) mutable -> std::optional<uint16_t> {
    if (++n < 4 && timeout_ms >= 0) return std::nullopt;  // empty polls, then ESC
    return 0x011B;
  });
  platform::Regs r;
  // A menu's key loop: polls until a key is there, then reads it.
  do {
    r.ax = 0x0100;
    platform::int86(0x16, r);
  } while (r.zero);
  r.ax = 0x0000;
  platform::int86(0x16, r);
  EXPECT_EQ(waits, (std::vector<WaitKind>{WaitKind::kKey}));

  // Drawing ends the wait; a hold of 0 seconds (two readings) is one wait.
  platform::con_put_char('x');
  platform::clock_seconds();
  platform::clock_seconds();
  EXPECT_EQ(waits, (std::vector<WaitKind>{WaitKind::kKey, WaitKind::kClock}));
  platform::out8(0x3CE, 0x00);
  platform::clock_seconds();
  r.ax = 0x0700;
  pc.machine().keyboard().set_source(nullptr);
  pc.machine().keyboard().push(0x1C0D);
  platform::int86(0x21, r);
  EXPECT_EQ(waits, (std::vector<WaitKind>{WaitKind::kKey, WaitKind::kClock, WaitKind::kClock, WaitKind::kKey}));
}

TEST(Waiting, HostSeesTheWaitBeforeTheScriptRunsOut) {
  MachineFixture pc;
  int waits = 0;
  pc.machine().on_wait = [&](WaitKind) { ++waits; };
  EXPECT_THROW(platform::con_read_key(), KeysExhausted);
  EXPECT_EQ(waits, 1);
}

TEST(VirtualClock, StartsAtItsSecondAndStepsPerReading) {
  MachineConfig config;
  config.clock = ClockMode::kVirtual;
  config.clock_start_second = 57;
  config.clock_step_ms = 250;
  Clock clock(config);
  std::vector<int> got;
  for (int i = 0; i < 22; ++i) got.push_back(clock.seconds(i > 0));
  EXPECT_EQ(got, (std::vector<int>{57, 57, 57, 57, 58, 58, 58, 58, 59, 59, 59, 59, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2}));
}

TEST(VirtualClock, FiveSecondWaitEndsAfterAFewReadings) {
  // The program's wait: poll the seconds field until it has moved on by n.
  MachineFixture pc;
  int start = platform::clock_seconds(), now = start, readings = 1;
  do {
    now = platform::clock_seconds();
    ++readings;
    if (now < start) start -= 60;
  } while (now - start < 5 && readings < 1000);
  EXPECT_EQ(readings, 21);  // 5 s at 250 ms a reading
}

TEST(RealClock, AWaitOnTheSecondsFieldSeesItTurn) {
  Clock clock(MachineConfig{});
  const int first = clock.seconds(false);
  int now = first;
  while (now == first && clock.readings() < 5000) now = clock.seconds(true);
  EXPECT_EQ(now, (first + 1) % 60);
#ifdef __EMSCRIPTEN__
  // The browser's build rests until the second turns: a reading or two
  // after the first, where a spin would take hundreds.
  EXPECT_LE(clock.readings(), 3u);
#endif
}

TEST(ProgramHeap, FailuresOnRequestAndNoLeakAtTheEnd) {
  MachineFixture pc;
  pc.machine().heap().fail_nth(2);
  void* a = platform::heap_alloc(10);
  void* b = platform::heap_alloc(10);
  void* c = platform::heap_alloc(10);
  EXPECT_NE(a, nullptr);
  EXPECT_EQ(b, nullptr);
  EXPECT_NE(c, nullptr);
  pc.machine().heap().fail_all(true);
  EXPECT_EQ(platform::heap_alloc(1), nullptr);
  platform::heap_free(a);
  platform::heap_free(nullptr);
  EXPECT_EQ(pc.machine().heap().live_blocks(), 1u);  // c goes with the machine
}

TEST(ProgramExit, ExitThrowsTheStatus) {
  MachineFixture pc;
  try {
    platform::exit_program(3);
    FAIL() << "exit_program returned";
  } catch (const ProgramExit& e) {
    EXPECT_EQ(e.status, 3);
  }
}

}  // namespace
}  // namespace emu
