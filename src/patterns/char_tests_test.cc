/*
 * Runs the character test screens on an emulated PC and compares what they leave behind: the text
 * sent to standard output, the cursor calls in the trace, the cells of the rendered frame and the
 * number of keys taken. Each test goes through show, which sets the mode, runs one screen and
 * returns those results as a Shown. The glyph table itself does not appear in the captured text,
 * so its place is read from the trace or the frame.
 */
#include "patterns/char_tests.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "common/program_values.h"
#include "emu/keyboard.h"
#include "emu/machine.h"
#include "emu/trace.h"
#include "harness/testing/test_pc.h"
#include "patterns/primitives.h"

namespace vtu {
namespace {

struct Shown {
  std::string out;
  emu::Frame frame;
  size_t keys_taken = 0;
  std::vector<std::string> trace;
};

// The program values are global, so they are reset before the run and again after it to keep one
// case from affecting the next. The machine is unbound before returning because pc is destroyed
// with this call.
Shown show(int16_t mode, void (*screen)(), int16_t test_kind = kTestNone, int16_t delay = 0) {
  harness::TestPc pc;
  emu::Machine& m = pc.machine();
  Shown s;
  reset_program_values();
  run_options.test_kind = test_kind;
  run_options.delay = delay;
  emu::bind(&m);
  set_video_mode(mode);
  // Dropping the mode set from the trace makes its first line the screen's own first action.
  m.trace().clear();
  m.keyboard().push(0x1C0D);
  // A second key is queued so that a screen which reads two is told apart from one that reads one.
  m.keyboard().push(0x1E61);
  m.on_stdout = [&](std::string_view text) { s.out.append(text); };
  screen();
  m.on_stdout = nullptr;
  s.frame = m.render();
  s.keys_taken = m.keyboard().taken().size();
  s.trace = m.trace().lines();
  emu::bind(nullptr);
  reset_program_values();
  return s;
}

struct Case {
  int16_t mode;
  void (*screen)();
  const char* out;
  int row, col;  // where the table starts
};

// Expected after the table on screens whose opening text ends in a tab; the others carry their
// prompt in the label line.
const std::string kPrompt = "\n\n\n    Press any key to continue...";

TEST(CharScreens, LabelsTablesAndOneKeyEvenInTimedRuns) {
  const std::string p = kPrompt;
  const Case cases[] = {
      {0x00, char_test_00h, "\n     Mode 0h  Text 16 colors\n\n\n\t", 4, 10},
      {0x01, char_test_01h, "\n     Mode 01h  Text 16 colors\n\n\n\t", 4, 10},
      {0x02, char_test_02h, "\n       Mode 02h  Text 16 colors     Press any key to continue ...", 4, 25},
      {0x03, char_test_03h, "\n       Mode 03h  Text 16 colors     Press any key to continue ...", 4, 25},
      {0x04, char_test_04h, "\n     Mode 04h Graphic 16 colors\n\n\n\t", 4, 10},
      {0x05, char_test_05h, "\n     Mode 05h Graphic 4 colors\n\n\n\t", 4, 10},
      {0x06, char_test_06h, "\n       Mode 06h Graphic 2(B&W) colors     Press any key to continue ...", 4, 28},
      {0x07, char_test_07h, "\n       Mode 07h  Text 2(B&W) colors     Press any key to continue ...", 4, 28},
      {0x0D, char_test_0dh, "\n     Mode 0dh Graphic 16 colors\n\n\n\t", 4, 10},
      {0x0E, char_test_0eh, "\n       Mode 0eh Graphic 16 colors     Press any key to continue ...", 4, 28},
      {0x0F, char_test_0fh, "\n       Mode 0fh Graphic 2(B&W) colors     Press any key to continue ...", 4, 28},
      {0x10, char_test_10h, "\n       Mode 10h Graphic 16 colors     Press any key to continue ...", 4, 28},
      {0x11, char_test_11h, "\n       Mode 11h Graphic 2(B&W) colors     Press any key to continue ...", 4, 28},
      {0x12, char_test_12h, "\n       Mode 12h  Graphic 16 colors     Press any key to continue ...", 4, 28},
      {0x13, char_test_13h, "\n     Mode 13h Graphic 256 colors\n\n\n\t", 4, 10},
      {0x50, char_test_50h, "\n\t\t\t       Mode 50h  Text 16 colors     Press any key to continue ...", 4, 50},
      {0x51, char_test_51h, "\n\t\t\t       Mode 51h  Text 16 colors     Press any key to continue ...", 4, 50},
      {0x52, char_test_52h, "\n\t\t\t       Mode 52h  Text 16 colors     Press any key to continue ...", 10, 50},
  };
  for (const Case& c : cases) {
    std::string expected = c.out;
    if (expected.back() == '\t') expected += p;
    // An automatic run with a delay of 5 must still take one key, as these screens wait for a key
    // even in timed runs.
    const Shown s = show(c.mode, c.screen, kTestAuto, 5);
    EXPECT_EQ(s.out, expected) << "mode " << std::hex << c.mode;
    EXPECT_EQ(s.keys_taken, 1u) << "mode " << std::hex << c.mode;
    // Every call the table makes places the cursor inside its 17 columns.
    int first_row = 999, last_row = -1, first_col = 999, last_col = -1;
    for (const auto& line : s.trace) {
      if (line.rfind("int 10 AX=02", 0) != 0) continue;
      // DX holds the row in its high byte and the column in its low byte: 040A is row 4, column
      // 10.
      const int dx = std::stoi(line.substr(line.find("DX=") + 3, 4), nullptr, 16);
      first_row = std::min(first_row, dx >> 8);
      last_row = std::max(last_row, dx >> 8);
      first_col = std::min(first_col, dx & 0xFF);
      last_col = std::max(last_col, dx & 0xFF);
    }
    EXPECT_EQ(first_row, c.row) << "mode " << std::hex << c.mode;
    // At 17 codes per row, code 255 is 15 * 17 + 0, so it stands alone in the first column of the
    // sixteenth row.
    EXPECT_EQ(last_row, c.row + 15) << "mode " << std::hex << c.mode;
    EXPECT_EQ(first_col, c.col) << "mode " << std::hex << c.mode;
    EXPECT_EQ(last_col, c.col + 16) << "mode " << std::hex << c.mode;
  }
}

TEST(CharScreens, Mode52hTableRunsFromRow10AndKeepsControlCodesAsGlyphs) {
  const Shown s = show(0x52, char_test_52h);
  const emu::Frame& f = s.frame;
  ASSERT_EQ(f.cols, 132);
  for (int code = 0; code < 256; ++code) {
    // Code 10 must show as a glyph at row 10, column 60, and not move the cursor as a line feed.
    const int row = 10 + code / 17, col = 50 + code % 17;
    ASSERT_EQ(f.cells[row * f.cols + col] & 0xFF, code) << "code " << code;
  }
  EXPECT_EQ(f.cells[9 * f.cols + 50] & 0xFF, ' ');
}

TEST(CharScreens, FortyColumnPromptStandsThreeRowsBelowCode255) {
  const Shown s = show(0x00, char_test_00h);
  const emu::Frame& f = s.frame;
  ASSERT_EQ(f.cols, 40);
  // The table starts at row 4, so code 255 is at row 19; the three newlines that open the prompt
  // then lead to row 22.
  EXPECT_EQ(f.cells[19 * 40 + 10] & 0xFF, 0xFF);
  std::string row22;
  for (int col = 0; col < 40; ++col) row22 += static_cast<char>(f.cells[22 * 40 + col] & 0xFF);
  EXPECT_NE(row22.find("    Press any key"), std::string::npos) << row22;
}

TEST(CharScreens, UnsupportedClearsThenExplainsAndWaits) {
  const Shown s = show(0x03, char_test_unsupported);
  EXPECT_EQ(s.out,
            "\n\n\t\t  This mode do not support character show\n"
            "\t\t\tPress any key to continue...\n");
  EXPECT_EQ(s.keys_taken, 1u);
  ASSERT_FALSE(s.trace.empty());
  // Clearing must come first, or it would wipe the explanation.
  EXPECT_EQ(s.trace.front().rfind("cmd \"cls\"", 0), 0u) << s.trace.front();
}

}  // namespace
}  // namespace vtu
