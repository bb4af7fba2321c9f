/*
 * Runs the program in-process through TestPc and compares its exit status, collected output, trace
 * and final screen for a usage request, a parameter error, an interactive session and key scripts
 * that run out. Each test builds its own TestPc; reruns within a test rely on run() emptying
 * output and trace first.
 */
#include "harness/runner.h"
#include "harness/testing/test_pc.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "control/program.h"
#include "emu/bios/video_bios.h"
#include "emu/dos.h"
#include "emu/q5820.h"
#include "test_support/program_texts.h"

namespace harness {
namespace {

bool has_line(const std::vector<std::string>& trace, const std::string& line) {
  for (const std::string& l : trace) {
    if (l == line) return true;
  }
  return false;
}

TEST(TestPc, HelpWordPrintsTheUsageToStandardOutput) {
  TestPc pc;
  EXPECT_EQ(pc.run({"/?"}), vtu::kExitOk);
  EXPECT_EQ(pc.out(), test_support::usage_in_manual());
  EXPECT_FALSE(pc.machine().full_screen());
  // The same text is on the emulated screen, where DOS put it.
  emu::Frame f = pc.machine().render();
  ASSERT_TRUE(f.text);
  std::string row0;
  // A text cell holds the character in its low byte and the attribute in its high byte; the mask
  // drops the attribute.
  for (int col = 0; col < 40; ++col) row0 += static_cast<char>(f.cells[col] & 0xFF);
  EXPECT_EQ(row0, test_support::usage_in_manual().substr(0, 40));
}

TEST(TestPc, RunsAgainOnTheSameMachineWithAFreshTraceAndOutput) {
  TestPc pc;
  EXPECT_EQ(pc.run({"a", "b", "c", "d"}), vtu::kExitParameterError);
  EXPECT_EQ(pc.out(), "  Parameter error !!!\n");
  EXPECT_TRUE(has_line(pc.trace(), "stdout \"  Parameter error !!!\\n\""));
  pc.run({"M1"});
  EXPECT_EQ(pc.out().find("Parameter error"), std::string::npos);
  EXPECT_FALSE(has_line(pc.trace(), "stdout \"  Parameter error !!!\\n\""));
  EXPECT_EQ(pc.machine().dos().open_files(), 0u);
}

TEST(TestPc, InteractiveRunEndsWithTheScriptAndClearsTheScreen) {
  TestPc pc;
  std::string before = pc.read_c("AUTOEXEC.BAT");
  EXPECT_EQ(pc.run({}, "ESC n"), vtu::kExitOk);
  EXPECT_TRUE(pc.machine().full_screen());
  EXPECT_TRUE(has_line(pc.trace(), "cmd \"cls\" -> 0"));
  EXPECT_EQ(pc.read_c("AUTOEXEC.BAT"), before);
  emu::Frame f = pc.machine().render();
  ASSERT_TRUE(f.text);
  // 0x0720 is a blank (20h) in attribute 07h, so neither text nor colour of the program is left.
  for (uint16_t cell : f.cells) ASSERT_EQ(cell, 0x0720);
}

TEST(TestPc, UsedUpKeyScriptEndsTheRun) {
  TestPc pc;
  // An empty script queues no key, so the first wait ends the run through KeysExhausted.
  EXPECT_EQ(pc.run({}, ""), kExitKeysExhausted);
  EXPECT_EQ(pc.run({"/NA"}, "DOWN"), kExitKeysExhausted);
  EXPECT_EQ(pc.run({"/NA"}, "ESC"), vtu::kExitOk);
}

}  // namespace
}  // namespace harness
