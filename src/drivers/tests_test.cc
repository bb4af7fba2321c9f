/*
 * Runs the graphics, character, log-driven and automatic test drivers on an emulated PC and judges
 * them by what the machine recorded: the BIOS mode calls in its trace, the text sent to standard
 * output, the keys taken, and the cells or pixels rendered. Tests built on the Driver fixture bind
 * a machine and call the drivers directly, after setting the global run options themselves. The
 * LoggedProgram and AutoProgram tests instead pass command-line arguments to a whole program run.
 * Trace and output pile up over a test, so loops over cases clear what they check or build a new
 * machine for each case.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include <fstream>
#include <string>
#include <vector>

#include "chip/registers.h"
#include "common/program_values.h"
#include "control/program.h"
#include "drivers/tests.h"
#include "emu/heap.h"
#include "emu/keyboard.h"
#include "emu/machine.h"
#include "emu/trace.h"
#include "harness/testing/test_pc.h"
#include "platform/memory.h"
#include "screens/mode_test_screen.h"

namespace vtu {
namespace {

// The modes the BIOS was asked for, in order: AL of function 00h, BX of 4F02h.
std::vector<uint16_t> modes_set(const std::vector<std::string>& trace) {
  std::vector<uint16_t> modes;
  for (const auto& line : trace) {
    // A trace line counts only when it starts with the call's text: the digits of BX begin at
    // offset 18, after "int 10 AX=4F02 BX=", those of AL at offset 12, after "int 10 AX=00". So
    // "int 10 AX=0013" gives 13h.
    if (line.rfind("int 10 AX=4F02 BX=", 0) == 0) {
      modes.push_back(static_cast<uint16_t>(std::stoi(line.substr(18, 4), nullptr, 16)));
    } else if (line.rfind("int 10 AX=00", 0) == 0) {
      modes.push_back(static_cast<uint16_t>(std::stoi(line.substr(12, 2), nullptr, 16)));
    }
  }
  return modes;
}

// A fresh machine bound for direct calls, with the run options of a test.
class Driver : public ::testing::Test {
 protected:
  void SetUp() override {
    reset_program_values();
    emu::bind(&pc.machine());
    pc.machine().on_stdout = [this](std::string_view text) { out.append(text); };
    pc.machine().trace().clear();
  }
  void TearDown() override {
    // The callback writes to `out`, which is destroyed before `pc`, so it is taken off first.
    pc.machine().on_stdout = nullptr;
    emu::bind(nullptr);
    reset_program_values();
  }
  // Fills the 80 x 25 text page with a pattern that a mode set would clear.
  void fill_text_page() {
    for (int i = 0; i < 80 * 25; ++i) {
      // The low byte is a letter A to Z and bits 12-14 a background colour from 1 to 7: cell 30
      // holds 3045h, an E on colour 3. No cell is blank, so a cleared page cannot pass for the
      // pattern.
      platform::poke16(0xB800, static_cast<uint16_t>(i * 2),
                       static_cast<uint16_t>(((i % 7 + 1) << 12) | ('A' + i % 26)));
    }
  }
  std::vector<uint16_t> cells() { return pc.machine().render().cells; }
  // Runs `test` with every allocation refused: the status the program ended
  // with, or -1 when it went on.
  template <typename F>
  int status_without_heap(F test) {
    pc.machine().heap().fail_all(true);
    int status = -1;
    // The end of the emulated program arrives as an exception; catching it here lets allocations
    // work again before the test goes on.
    try {
      test();
    } catch (const emu::ProgramExit& e) {
      status = e.status;
    }
    pc.machine().heap().fail_all(false);
    return status;
  }

  harness::TestPc pc;
  std::string out;
};

using GraphicsTest = Driver;

TEST_F(GraphicsTest, SharedScreensAndModesWithoutAScreen) {
  struct Case {
    uint16_t mode;
    const char* label;  // what the screen wrote; "" for the direct-colour ones and for none
  };
  // clang-format off
  const Case cases[] = {
      {0x54, "Mode 101h Graphic 640x480 256 colors."},  {0x101, "Mode 101h Graphic 640x480 256 colors."},
      {0x56, "Mode 102h Graphic 800x600 16 colors."},   {0x57, "Mode 103h Graphic 800x600 256 colors."},
      {0x59, "Mode 104h Graphic 1024x768 16 colors."},  {0x5A, "Mode 105h Graphic 1024x768 256 colors."},
      {0x5B, "\n\nMode 106h Graphic 1280x1024 16 colors."}, {0x5E, "Mode 107h Graphic 1280x1024 256 colors."},
      {0x12, "          Mode 12h Graphic 16 colors."},  {0x58, ""}, {0x100, ""}, {0x08, ""},
  };
  // clang-format on
  run_options.test_kind = kTestLog;
  run_options.delay = 0;
  for (const Case& c : cases) {
    out.clear();
    pc.machine().trace().clear();
    test_graphics_mode(c.mode);
    EXPECT_EQ(out, c.label) << std::hex << c.mode;
    // The mode is set even when it has no screen, and text mode 03h follows it.
    EXPECT_EQ(modes_set(pc.trace()), (std::vector<uint16_t>{c.mode, 0x03})) << std::hex << c.mode;
  }
}

TEST_F(GraphicsTest, ControllerNumbersOfDirectColourModesDrawTheSameRamp) {
  run_options.test_kind = kTestAuto;
  // The delay gives the run a wait, and the hook keeps the frame on display at each one.
  run_options.delay = 1;
  std::vector<emu::Frame> shown;
  pc.machine().on_wait = [&](emu::WaitKind) { shown.push_back(pc.machine().render()); };
  test_graphics_mode(0x70);
  ASSERT_FALSE(shown.empty());
  const emu::Frame own = shown.front();
  shown.clear();
  test_graphics_mode(0x110);
  pc.machine().on_wait = nullptr;
  ASSERT_FALSE(shown.empty());
  EXPECT_FALSE(own.text);
  EXPECT_EQ(own.width, shown.front().width);
  EXPECT_EQ(own.rgb, shown.front().rgb);
}

TEST_F(GraphicsTest, InteractiveScreensWaitForAKeyWhateverTheDelay) {
  run_options.test_kind = kTestNone;
  run_options.delay = 5;
  // 1C0Dh is Enter: scan code 1Ch, character 0Dh. One key taken and the prompt in the output show
  // that the delay of 5 did not stand in for it.
  pc.machine().keyboard().push(0x1C0D);
  test_graphics_mode(0x13);
  EXPECT_EQ(pc.machine().keyboard().taken().size(), 1u);
  EXPECT_EQ(out, "       Mode 13h Graphic 256 colors\n       Press any key to continue...");
}

TEST_F(GraphicsTest, TextScreenComesBackInTheInteractiveMode) {
  // With 80 columns the rectangle takes 80 x 25 x 2 = 4000 of the buffer's 5000 bytes, so the page
  // is copied; with 0 columns nothing would be.
  screen_columns = 80;
  run_options.test_kind = kTestLog;
  fill_text_page();
  const std::vector<uint16_t> before = cells();
  test_graphics_mode(0x105);
  EXPECT_EQ(cells(), before);
  EXPECT_EQ(pc.machine().heap().live_blocks(), 0u);
}

// The columns stay at their reset value here, so no rectangle is saved and the return to text mode
// leaves only spaces.
TEST_F(GraphicsTest, CommandLineRunLeavesTheTextScreenBlank) {
  run_options.test_kind = kTestLog;
  fill_text_page();
  test_graphics_mode(0x12);
  for (uint16_t cell : cells()) ASSERT_EQ(cell & 0xFF, ' ');
}

TEST_F(GraphicsTest, CodePage932ReturnsToMode02h) {
  run_options.test_kind = kTestLog;
  environment_code = 5;
  test_graphics_mode(0x101);
  EXPECT_EQ(modes_set(pc.trace()), (std::vector<uint16_t>{0x101, 0x02}));
}

TEST_F(GraphicsTest, NoRoomForTheScreenBufferEndsTheProgram) {
  run_options.test_kind = kTestLog;
  EXPECT_EQ(status_without_heap([] { test_graphics_mode(0x12); }), kExitAllocationFailed);
  // The buffer is allocated before the mode is set, so a refusal leaves the screen in its text
  // mode.
  EXPECT_TRUE(modes_set(pc.trace()).empty());
  // The message is read from the text page: 21 characters on the top row, then the blank cell
  // after the line end.
  const std::vector<uint16_t> c = cells();
  std::string row;
  for (int col = 0; col < 22; ++col) row += static_cast<char>(c[col] & 0xFF);
  EXPECT_EQ(row, "Allocation Failed ... ");
}

using CharacterTest = Driver;

TEST_F(CharacterTest, ModesAbove52hAreNotSetAndAbove5EhTheTextModeStays) {
  struct Case {
    int16_t mode;
    std::vector<uint16_t> modes;
    bool unsupported;
  };
  // The pairs 52h/53h and 5Eh/5Fh sit on both sides of the two limits: up to 52h the mode is set
  // and 03h follows, from 53h to 5Eh only 03h is set, and from 5Fh on neither.
  const Case cases[] = {
      {0x13, {0x13, 0x03}, false},
      {0x52, {0x52, 0x03}, false},
      {0x08, {0x08, 0x03}, true},  // set, but no character
                                   // screen
      {0x53, {0x03}, true},
      {0x54, {0x03}, true},
      {0x5E, {0x03}, true},
      {0x5F, {}, true},
      {0x101, {}, true},
  };
  for (const Case& c : cases) {
    out.clear();
    pc.machine().trace().clear();
    pc.machine().keyboard().push(0x1C0D);
    test_character_mode(c.mode);
    EXPECT_EQ(modes_set(pc.trace()), c.modes) << std::hex << c.mode;
    EXPECT_EQ(out.find("This mode do not support character show") != std::string::npos, c.unsupported)
        << std::hex << c.mode;
  }
}

TEST_F(CharacterTest, UnsupportedModeGivesTheSavedScreenBack) {
  screen_columns = 80;
  fill_text_page();
  const std::vector<uint16_t> before = cells();
  pc.machine().keyboard().push(0x1C0D);
  // 101h lies above both limits, so no mode set clears the page: what the unsupported notice wrote
  // is left for the restore to undo.
  test_character_mode(0x101);
  EXPECT_EQ(cells(), before);
  EXPECT_EQ(pc.machine().heap().live_blocks(), 0u);
}

TEST_F(CharacterTest, CodePage932ReturnsToMode02h) {
  environment_code = 5;
  pc.machine().keyboard().push(0x1C0D);
  test_character_mode(0x03);
  EXPECT_EQ(modes_set(pc.trace()), (std::vector<uint16_t>{0x03, 0x02}));
}

TEST_F(CharacterTest, AutomaticRunShowsAllEighteenModesThenClears) {
  run_options.test_kind = kTestChar;
  run_options.delay = 5;  // ignored: every character screen takes a key
  // All keys are queued beforehand, one for each mode; the count taken afterwards shows that each
  // was used.
  for (int i = 0; i < 18; ++i) pc.machine().keyboard().push(0x1C0D);
  run_character_tests();
  const std::vector<uint16_t> shown = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x0D,
                                       0x0E, 0x0F, 0x10, 0x11, 0x12, 0x13, 0x50, 0x51, 0x52};
  std::vector<uint16_t> expected;
  for (uint16_t m : shown) {
    expected.push_back(m);
    expected.push_back(0x03);
  }
  EXPECT_EQ(modes_set(pc.trace()), expected);
  EXPECT_EQ(pc.machine().keyboard().taken().size(), 18u);
  EXPECT_EQ(pc.trace().back(), "cmd \"cls\" -> 0");
}

TEST_F(CharacterTest, NoRoomForTheScreenBufferEndsTheProgram) {
  EXPECT_EQ(status_without_heap([] { test_character_mode(0x03); }), kExitAllocationFailed);
  EXPECT_TRUE(modes_set(pc.trace()).empty());
}

using LoggedTest = Driver;

void write_log(const harness::TestPc& pc, const std::string& bytes) {
  // Binary mode keeps the CR LF pairs and NUL bytes as given. The stream closes on return, so the
  // driver finds the full file.
  std::ofstream f(pc.current_dir() / "vtu.log", std::ios::binary | std::ios::trunc);
  f << bytes;
}

// The modes a run tested: each is followed by the text mode 03h.
std::vector<uint16_t> modes_tested(const std::vector<std::string>& trace) {
  std::vector<uint16_t> tested;
  const std::vector<uint16_t> all = modes_set(trace);
  // Modes come in pairs of tested and text: 101h, 03h, 103h, 03h gives 101h, 103h. A last entry
  // without its partner is dropped, and the second of a pair is not checked.
  for (size_t i = 0; i + 1 < all.size(); i += 2) tested.push_back(all[i]);
  return tested;
}

// A vtu.log and the modes a run of it tests, in order.
struct LogCase {
  const char* name;
  std::string file;
  std::vector<uint16_t> tested;
};

// Digits shift through 16 bits, so 12345 keeps 2345h. A CR would count as a digit of -35 and turn
// the 101 after it into D101h; the expected 0101h shows that the CR never reaches the digits.
TEST_F(LoggedTest, NumbersEndAtCommasOnly) {
  std::string thirty;
  for (int i = 0; i < 30; ++i) thirty += std::to_string(i % 10) + ",";  // 60 characters
  std::string long_line;
  // The first piece ends after 79 characters: 19 numbers and the 012 of the twentieth, whose comma
  // opens the second piece. The value has to survive the change of piece.
  for (int i = 0; i < 30; ++i) long_line += "012,";  // 120 characters: two pieces
  // clang-format off
  const LogCase cases[] = {
      {"final comma", "101,103,105,", {0x101, 0x103, 0x105}},
      {"no final comma", "101,103,105", {0x101, 0x103}},
      {"two lines", "12,\r\n101,\r\n", {0x12, 0x101}},
      {"both cases", "0d,0D,", {0x0D, 0x0D}},
      {"controller number", "54,", {0x54}},
      {"last four digits", "12345,", {0x2345}},
      {"line end inside a number", "10\r\n1,", {0x101}},
      // A NUL byte is a digit like any other character: the piece goes on to
      // its line end (NUL then 1, 0, 3 leaves 0103h in the last four digits).
      {"NUL byte inside a line", std::string("101,\0" "103,\r\n105,", 15), {0x101, 0x103, 0x105}},
      {"NUL byte first in the file", std::string("\0" "0012,", 6), {0x12}},
      {"twenty at most", thirty, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
      {"longer than a piece", long_line, std::vector<uint16_t>(20, 0x12)},
      {"empty", "", {}},
      {"no comma", "101", {}},
  };
  // clang-format on
  run_options.test_kind = kTestLog;
  run_options.delay = 0;
  for (const LogCase& c : cases) {
    write_log(pc, c.file);
    pc.machine().trace().clear();
    run_logged_tests();
    EXPECT_EQ(modes_tested(pc.trace()), c.tested) << c.name;
  }
}

// Numbers after the twentieth are ignored, so nothing after its comma is
// read: the megabyte of hole behind them is never looked at.
TEST_F(LoggedTest, ReadingStopsAtTheTwentiethNumber) {
  std::string lines;
  for (int i = 0; i < 25; ++i) lines += "13,\r\n";
  write_log(pc, lines);
  const std::filesystem::path log = pc.current_dir() / "vtu.log";
  // Growing the file adds zero bytes after the 25 lines; a driver that read on past the twentieth
  // would show more than 20 reads below.
  ASSERT_EQ(::truncate(log.c_str(), off_t{1} << 20), 0);
  run_options.test_kind = kTestLog;
  run_options.delay = 0;
  pc.machine().trace().clear();
  run_logged_tests();
  EXPECT_EQ(modes_tested(pc.trace()), std::vector<uint16_t>(20, 0x13));
  int reads = 0;
  for (const std::string& line : pc.trace()) reads += line.rfind("dos read ", 0) == 0;
  EXPECT_EQ(reads, 20);
}

TEST_F(LoggedTest, ControllerNumber54hShowsThe101hScreen) {
  run_options.test_kind = kTestLog;
  write_log(pc, "54,");
  run_logged_tests();
  EXPECT_EQ(out, "Mode 101h Graphic 640x480 256 colors.");
}

TEST_F(LoggedTest, MissingFileTestsNothing) {
  run_options.test_kind = kTestLog;
  // A missing log differs from an empty one, which also tests no mode but returns true.
  EXPECT_FALSE(run_logged_tests());
  EXPECT_EQ(out, "open vtu.log error!!");
  EXPECT_TRUE(modes_set(pc.trace()).empty());
}

TEST(LoggedProgram, LogKeywordTestsTheListedModesWithTheDelay) {
  std::string many;
  for (int i = 0; i < 22; ++i) many += "13,";
  const LogCase cases[] = {
      {"two lines", "12,\r\n101,\r\n", {0x12, 0x101}},
      {"final comma", "101,103,105,\r\n", {0x101, 0x103, 0x105}},
      {"no final comma", "101,103,105\r\n", {0x101, 0x103}},
      {"both cases", "0d,0D,\r\n", {0x0D, 0x0D}},
      {"controller number", "54,\r\n", {0x54}},
      {"five digits", "10101,\r\n", {0x0101}},
      {"more than twenty", many, std::vector<uint16_t>(20, 0x13)},
  };
  for (const LogCase& c : cases) {
    harness::TestPc pc;
    write_log(pc, c.file);
    // Neither a delay argument nor a key is given, so the default delay must carry the run.
    EXPECT_EQ(pc.run({"M6", "log"}), kExitOk) << c.name;
    EXPECT_EQ(modes_tested(pc.trace()), c.tested) << c.name;
    EXPECT_EQ(pc.out().find("Press any key"), std::string::npos) << c.name;  // held by the delay
    if (c.tested == std::vector<uint16_t>{0x54}) {
      EXPECT_NE(pc.out().find("Mode 101h Graphic 640x480 256 colors."), std::string::npos) << pc.out();
    }
  }
}

TEST(LoggedProgram, MissingFileIsReportedWithItsOwnStatus) {
  struct Case {
    std::vector<std::string> args;
    int status;
  };
  const Case cases[] = {
      {{"M6", "log"}, kExitLogMissing},
      {{"M3", "LOG", "0"}, kExitLogMissing},
      // The parameter error came first: its status wins; the log test still ran.
      {{"chartest", "log", "0"}, kExitParameterError},
  };
  for (const Case& c : cases) {
    harness::TestPc pc;
    EXPECT_EQ(pc.run(c.args), c.status) << c.args[0];
    EXPECT_NE(pc.out().find("open vtu.log error!!"), std::string::npos) << pc.out();
  }
}

using AutoTest = Driver;

TEST_F(AutoTest, VisitsExactlyTheEnabledRowsInListOrder) {
  const std::vector<uint16_t> standard = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07,
                                          0x0D, 0x0E, 0x0F, 0x10, 0x11, 0x12, 0x13};
  // Appends the rows a case adds to the standard modes; the order counts, as the lists are
  // compared element by element.
  auto with = [&](std::vector<uint16_t> more) {
    std::vector<uint16_t> all = standard;
    all.insert(all.end(), more.begin(), more.end());
    return all;
  };
  struct Case {
    const char* name;
    int16_t memory_code, type_index;
    uint16_t id_value;
    std::vector<uint16_t> tested;
  };
  // Memory code, type and id value together decide the rows: 512K leaves 101h alone of the
  // extended modes, while memory code 0 with type 4 gives the longest list.
  const Case cases[] = {
      {"512K, VGA", 1, 0, 0xC0, with({0x101})},
      {"1M, Multi_Scan", 2, 2, 0xC0, with({0x50, 0x51, 0x52, 0x101, 0x102, 0x103, 0x104, 0x111, 0x112, 0x113, 0x114})},
      {"2M, 8514, id bit 6", 3, 1, 0x40,
       with({0x50, 0x51, 0x52, 0x101, 0x104, 0x105, 0x110, 0x111, 0x112, 0x116, 0x117})},
      {"unknown memory code", 0, 4, 0xC0,
       with({0x50, 0x51, 0x52, 0x101, 0x102, 0x103, 0x104, 0x105, 0x106, 0x107, 0x110, 0x111, 0x112, 0x113, 0x114,
             0x116, 0x117})},
  };
  run_options.test_kind = kTestAuto;
  run_options.delay = 0;
  for (const Case& c : cases) {
    // The mode list and chip state are global, so each case starts from a fresh list and its own
    // id value.
    reset_mode_list();
    chip_state.id_value = c.id_value;
    pc.machine().trace().clear();
    run_graphics_tests(c.memory_code, c.type_index);
    EXPECT_EQ(modes_tested(pc.trace()), c.tested) << c.name;
    EXPECT_EQ(pc.trace().back(), "cmd \"cls\" -> 0") << c.name;
  }
  reset_mode_list();
  reset_chip_state();
}

TEST(AutoProgram, AutotestKeywordWalksTheList) {
  harness::TestPc pc;  // 2M of memory
  EXPECT_EQ(pc.run({"M1", "autotest", "0"}), kExitOk);
  std::vector<std::string> vesa;
  for (const auto& line : pc.trace()) {
    // The prefix is 15 characters long, so this keeps "BX=0101". Modes set through function 00h
    // are passed over.
    if (line.rfind("int 10 AX=4F02 ", 0) == 0) vesa.push_back(line.substr(15, 7));
  }
  EXPECT_EQ(vesa, (std::vector<std::string>{"BX=0101", "BX=0110", "BX=0111", "BX=0112"}));
}

}  // namespace
}  // namespace vtu
