/*
 * Runs the program's command line against an emulated PC and checks its output text, exit status,
 * GC 12h and GC 13h, the program-wide values and the traced port, BIOS and shell calls. The
 * command line tables give each case a new Machine with known register contents, so a register
 * that an option leaves alone can be told from one it changes. The program-wide values are read
 * after the run, since they keep their contents until the next run resets them. The last test
 * calls the environment probe directly.
 */
#include "control/program.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "base/text.h"
#include "chip/monitor_type.h"
#include "common/program_values.h"
#include "emu/machine.h"
#include "emu/q5820.h"
#include "harness/testing/test_pc.h"
#include "test_support/program_texts.h"

namespace {

using Block = emu::Q5820::Block;

using test_support::kBanner;
const std::string kError = "  Parameter error !!!\n";
const std::string kType1 = "Monitor Type (1) VGA compatible\n";
const std::string kType3 = "Monitor Type (3) Multi_Scan compatible\n";
const std::string kType7 = "Monitor Type (7) Advanced\n";

const std::string kUsage = test_support::usage_in_manual();

std::string hex2(unsigned v) { return base::hex(v & 0xFF, 2); }

std::string joined(const std::vector<std::string>& args) {
  std::string s;
  // The brackets keep an empty argument visible: a lone empty word gives [].
  for (const std::string& a : args) s += "[" + a + "]";
  return s;
}

// A machine whose GC 12h holds type 5 with memory code 1 and bits 2-3 set,
// and whose GC 13h holds 19h, a value no option writes.
constexpr uint8_t kStartGc12 = 0x5D;
constexpr uint8_t kStartGc13 = 0x19;

struct Machine {
  harness::TestPc pc{straps()};
  // Static, because it is called to initialise pc, before the Machine is complete.
  static emu::Straps straps() {
    emu::Straps s;
    s.memory = 1;
    return s;
  }
  Machine() {
    pc.machine().vga().set_reg(Block::kGc, 0x12, kStartGc12);
    pc.machine().vga().set_reg(Block::kGc, 0x13, kStartGc13);
  }
  uint8_t gc(uint8_t index) { return pc.machine().vga().reg(Block::kGc, index); }
};

// Types go into the upper half of GC 12h and the lower half stays: M1 turns 5Dh into 1Dh. An
// option not understood selects type 3, hence 3Dh, while a rejected M7 list still selects type 7
// and leaves GC 13h alone. Four or more words are refused before any option is parsed, so both
// registers keep their start values.
TEST(CommandLine, OptionsWithoutATest) {
  struct Case {
    std::vector<std::string> args;
    std::string out;
    uint8_t gc12, gc13;
    int status;
  } cases[] = {
      {{"M1"}, kBanner + kType1, 0x1D, 0x00, vtu::kExitOk},
      {{"m1"}, kBanner + kType1, 0x1D, 0x00, vtu::kExitOk},
      {{"M2"}, kBanner + "Monitor Type (2) IBM 8514 compatible\n", 0x2D, 0x00, vtu::kExitOk},
      {{"M3"}, kBanner + kType3, 0x3D, 0x00, vtu::kExitOk},
      {{"M4"}, kBanner + "Monitor Type (4) Multi_Sync compatible\n", 0x4D, 0x01, vtu::kExitOk},
      {{"M5"}, kBanner + "Monitor Type (5) VESA compatible\n", 0x5D, 0x02, vtu::kExitOk},
      {{"M6"}, kBanner + "Monitor Type (6) Extended VESA compatible\n", 0x6D, 0x42, vtu::kExitOk},
      {{"M7"}, kBanner + kType7, 0x7D, kStartGc13, vtu::kExitOk},
      {{"m7"}, kBanner + kType7, 0x7D, kStartGc13, vtu::kExitOk},
      {{"M7,1,2,2,1"}, kBanner + kType7, 0x7D, 0x5A, vtu::kExitOk},
      {{"M7,0,0,0,0"}, kBanner + kType7, 0x7D, 0x00, vtu::kExitOk},
      {{"M7;1;0;1;0"}, kBanner + kType7, 0x7D, kStartGc13, vtu::kExitOk},  // no comma: no list
      {{"M7x1,0:1.0"}, kBanner + kType7, 0x7D, 0x11, vtu::kExitOk},        // only 3, 5, 7, 9 are read
      {{"M7,2,0,0,0"}, kBanner + kType7 + kError, 0x7D, kStartGc13, vtu::kExitParameterError},
      {{"M7,0,3,0,0"}, kBanner + kType7 + kError, 0x7D, kStartGc13, vtu::kExitParameterError},
      {{"M7,0,0,3,0"}, kBanner + kType7 + kError, 0x7D, kStartGc13, vtu::kExitParameterError},
      {{"M7,0,0,0,2"}, kBanner + kType7 + kError, 0x7D, kStartGc13, vtu::kExitParameterError},
      {{"M7,1"}, kBanner + kType7 + kError, 0x7D, kStartGc13, vtu::kExitParameterError},
      {{"M7,1,2,2,"}, kBanner + kType7 + kError, 0x7D, kStartGc13, vtu::kExitParameterError},
      {{"M7,/,0,0,0"}, kBanner + kType7 + kError, 0x7D, kStartGc13, vtu::kExitParameterError},
      {{"M7,1,2,2,1,9"}, kBanner + kType7, 0x7D, 0x5A, vtu::kExitOk},
      {{"M1,0,0,0,0"}, kError, 0x3D, kStartGc13, vtu::kExitParameterError},
      {{"M8"}, kError, 0x3D, kStartGc13, vtu::kExitParameterError},
      {{"M"}, kError, 0x3D, kStartGc13, vtu::kExitParameterError},
      {{"xyz"}, kError, 0x3D, kStartGc13, vtu::kExitParameterError},
      {{""}, kError, 0x3D, kStartGc13, vtu::kExitParameterError},
      {{"/na", "M1"}, kError, 0x3D, kStartGc13, vtu::kExitParameterError},
      {{"/?", "foo"}, kError, 0x3D, kStartGc13, vtu::kExitParameterError},
      {{"a", "b", "c", "d"}, kError, kStartGc12, kStartGc13, vtu::kExitParameterError},
      {{"M1", "log", "5", "x"}, kError, kStartGc12, kStartGc13, vtu::kExitParameterError},
      {{"/?"}, kUsage, kStartGc12, kStartGc13, vtu::kExitOk},
      {{"-?"}, kUsage, kStartGc12, kStartGc13, vtu::kExitOk},
      {{"/help"}, kUsage, kStartGc12, kStartGc13, vtu::kExitOk},
      {{"-HELP"}, kUsage, kStartGc12, kStartGc13, vtu::kExitOk},
      {{"M3", "foo"}, kBanner + kType3, 0x3D, 0x00, vtu::kExitOk},
      {{"M6", "foo", "7"}, kBanner + "Monitor Type (6) Extended VESA compatible\n", 0x6D, 0x42, vtu::kExitOk},
      {{"mode101"}, "", kStartGc12, kStartGc13, vtu::kExitOk},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(joined(c.args));
    Machine m;
    int status = m.pc.run(c.args);
    EXPECT_EQ(m.pc.out(), c.out);
    EXPECT_EQ(hex2(m.gc(0x12)), hex2(c.gc12));
    EXPECT_EQ(hex2(m.gc(0x13)), hex2(c.gc13));
    EXPECT_EQ(status, c.status);
    // The case with log among four words gives kTestNone as well, since the words are refused
    // before the keyword is looked at.
    EXPECT_EQ(vtu::run_options.test_kind, vtu::kTestNone);
  }
}

// x1 to x4 of the Advanced refresh record.
std::vector<int> advanced_fields() {
  const vtu::AdvancedRefresh& r = *vtu::advanced_refresh;
  return {r.x1, r.x2, r.x3, r.x4};
}

TEST(CommandLine, AdvancedListFillsTheRecord) {
  Machine m;
  m.pc.run({"M7,1,0,2,1"});
  // x4 = 1 gives 40h, x1 = 1 gives 10h, x2 = 0 adds nothing and x3 = 2 gives 02h, together 52h.
  EXPECT_EQ(hex2(m.gc(0x13)), "52");
  EXPECT_EQ(advanced_fields(), (std::vector<int>{1, 0, 2, 1}));
  EXPECT_EQ(vtu::monitor_type, 7);
  EXPECT_EQ(vtu::type_index, 6);
}

TEST(CommandLine, RejectedListLeavesTheRecordWithinRange) {
  // GC 13h = FFh has every field out of range; the rejected list must not
  // leave them there either.
  Machine m;
  m.pc.machine().vga().set_reg(Block::kGc, 0x13, 0xFF);
  m.pc.run({"M7,9,9,9,9"});
  // The register is written back as it was read; the record alone is brought into range, before
  // the option is parsed.
  EXPECT_EQ(hex2(m.gc(0x13)), "FF");
  EXPECT_EQ(advanced_fields(), (std::vector<int>{0, 0, 0, 0}));
}

// The mode-set calls the program made, as "int 10 AX=...": ModeXXX reaches
// the video BIOS and nothing else is written.
std::vector<std::string> mode_sets(const std::vector<std::string>& trace) {
  std::vector<std::string> sets;
  for (const std::string& line : trace) {
    if (line.rfind("int 10 AX=4F02", 0) == 0 || line.rfind("int 10 AX=00", 0) == 0) {
      sets.push_back(line.substr(0, std::min<size_t>(line.size(), 22)));
    }
  }
  return sets;
}

// Up to three digits after "mode" count, so mode12345 sets 123h; a character that is no hex digit
// counts as 0, so modeg1 sets 01h, and no digits at all set mode 0. In these cases modes from 100h
// up go through AX=4F02h with the mode in BX, the smaller ones through AX=00xxh.
TEST(CommandLine, ModeWordSetsTheHexadecimalMode) {
  struct Case {
    std::string word;
    std::string call;
  } cases[] = {
      {"mode101", "int 10 AX=4F02 BX=0101"},   {"MODE3", "int 10 AX=0003 BX="},  {"mode", "int 10 AX=0000 BX="},
      {"mode12345", "int 10 AX=4F02 BX=0123"}, {"modeg1", "int 10 AX=0001 BX="}, {"Mode1Ff", "int 10 AX=4F02 BX=01FF"},
      {"mode13", "int 10 AX=0013 BX="},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.word);
    Machine m;
    EXPECT_EQ(m.pc.run({c.word}), vtu::kExitOk);
    EXPECT_EQ(m.pc.out(), "");
    std::vector<std::string> sets = mode_sets(m.pc.trace());
    ASSERT_EQ(sets.size(), 1u);
    // For the small modes the expected text stops at "BX=", since the mode is in AX there;
    // comparing over its length ignores what follows.
    EXPECT_EQ(sets[0].substr(0, c.call.size()), c.call);
    EXPECT_EQ(hex2(m.gc(0x12)), hex2(kStartGc12));
    EXPECT_EQ(hex2(m.gc(0x13)), hex2(kStartGc13));
  }
}

TEST(CommandLine, ModeWordWithMoreArgumentsIsAnError) {
  Machine m;
  // A mode word is acted on when it is the sole argument. With a second word it reaches the option
  // parser, which does not recognise it and falls back to type 3.
  EXPECT_EQ(m.pc.run({"mode101", "foo"}), vtu::kExitParameterError);
  EXPECT_EQ(m.pc.out(), kError);
  EXPECT_TRUE(mode_sets(m.pc.trace()).empty());
  EXPECT_EQ(hex2(m.gc(0x12)), "3D");
}

// The registers are written once, both together, after every message.
TEST(CommandLine, TraceOfM1) {
  Machine m;
  // Detection reads GC FFh first and the read is part of the trace, so the register gets a known
  // value.
  m.pc.machine().vga().set_reg(Block::kGc, 0xFF, 0x07);
  m.pc.run({"M1"});
  // FFh then 03h on ports 3CEh and 3CFh is unlock_extended(), called before the option reads the
  // two registers and again before it writes them. The messages stand between the reads and the
  // writes.
  std::vector<std::string> expected = {
      // detection
      "out8 03CE FF", "in8 03CF 07", "out8 03CF 00", "in8 03CF C0", "out8 03CE FF", "out8 03CF 03", "out8 03CE 12",
      "in8 03CF 5D",
      // the Advanced record from GC 13h
      "out8 03CE FF", "out8 03CF 03", "out8 03CE 13", "in8 03CF 19",
      // the option
      "out8 03CE FF", "out8 03CF 03", "out8 03CE 12", "in8 03CF 5D", "out8 03CE 13", "in8 03CF 19",
      "stdout \"               Norvane Mode Test Utility V 1.22\\n\\r"
      "                (C) Copyright Norvane Corporation. All rights reserved.\\n\\r\"",
      "stdout \"Monitor Type (1) VGA compatible\\n\"", "out8 03CE FF", "out8 03CF 03", "out8 03CE 12", "out8 03CF 1D",
      "out8 03CE 13", "out8 03CF 00"};
  EXPECT_EQ(m.pc.trace(), expected);
}

// Two words give a delay of 5, whatever the second is, and pause gives the same 999 as the number.
// Numbers stop at the first character that is no digit and wrap to 16 bits: 70000 - 65536 = 4464.
// Option and keyword are parsed apart, so a bad option leaves test kind and delay intact.
TEST(CommandLine, KeywordAndDelay) {
  struct Case {
    std::vector<std::string> args;
    int16_t test_kind, delay;
    int status;  // no vtu.log here: the log keyword tests nothing
  } cases[] = {
      {{"M3", "log"}, vtu::kTestLog, 5, vtu::kExitLogMissing},
      {{"M3", "LOG", "PAUSE"}, vtu::kTestLog, 999, vtu::kExitLogMissing},
      {{"M3", "log", "999"}, vtu::kTestLog, 999, vtu::kExitLogMissing},
      {{"M3", "log", "0"}, vtu::kTestLog, 0, vtu::kExitLogMissing},
      {{"M3", "log", "soon"}, vtu::kTestLog, 0, vtu::kExitLogMissing},
      {{"M3", "log", " \t+12s"}, vtu::kTestLog, 12, vtu::kExitLogMissing},
      {{"M3", "log", "70000"}, vtu::kTestLog, 4464, vtu::kExitLogMissing},
      {{"M3", "log", "-3"}, vtu::kTestLog, -3, vtu::kExitLogMissing},
      {{"xyz", "log", "2"}, vtu::kTestLog, 2, vtu::kExitParameterError},
      {{"M7,2,0,0,0", "log"}, vtu::kTestLog, 5, vtu::kExitParameterError},
      {{"M3", "foo", "3"}, vtu::kTestNone, 3, vtu::kExitOk},
      {{"M3", "foo"}, vtu::kTestNone, 5, vtu::kExitOk},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(joined(c.args));
    Machine m;
    int status = m.pc.run(c.args);
    // A parameter error outranks the missing log in the exit status, as the cases with xyz and the
    // bad list show.
    EXPECT_EQ(status, c.status);
    EXPECT_EQ(vtu::run_options.test_kind, c.test_kind);
    EXPECT_EQ(vtu::run_options.delay, c.delay);
    // The log run ends with "cls"; nothing else clears the screen here.
    bool cleared = std::find_if(m.pc.trace().begin(), m.pc.trace().end(), [](const std::string& l) {
                     return l.rfind("cmd \"cls\"", 0) == 0;
                   }) != m.pc.trace().end();
    EXPECT_EQ(cleared, c.test_kind == vtu::kTestLog);
  }
}

// An option not understood still runs the keyword's test, for Multi_Scan.
TEST(CommandLine, UnknownOptionStillRunsTheAutotest) {
  Machine m;
  EXPECT_EQ(m.pc.run({"xyz", "autotest", "0"}), vtu::kExitParameterError);
  EXPECT_EQ(m.pc.out().substr(0, kError.size()), kError);
  EXPECT_EQ(hex2(m.gc(0x12)), "3D");
  const std::vector<std::string>& t = m.pc.trace();
  auto first_mode_set =
      std::find_if(t.begin(), t.end(), [](const std::string& l) { return l.rfind("int 10 AX=4F02", 0) == 0; });
  auto register_write = std::find(t.begin(), t.end(), "out8 03CF 3D");
  ASSERT_NE(first_mode_set, t.end());
  // Had the write not happened, register_write would be end() and this would fail too.
  EXPECT_LT(register_write, first_mode_set);  // the type is written before the test
  EXPECT_EQ(vtu::type_index, 2);
  EXPECT_EQ(t.back().rfind("cmd \"cls\"", 0), 0u) << t.back();
}

TEST(CommandLine, RunsStartFromCleanValues) {
  Machine m;
  m.pc.run({"M7,1,2,2,1", "log", "7"});
  m.pc.run({"/?"});
  EXPECT_EQ(vtu::run_options.test_kind, vtu::kTestNone);
  EXPECT_EQ(vtu::run_options.delay, 0);
  // The help branch sets no type, so the value stays at its reset 0, while type_index is taken
  // from GC 12h at start-up.
  EXPECT_EQ(vtu::monitor_type, 0);
  EXPECT_EQ(vtu::type_index, 6);            // GC 12h now holds type 7
  EXPECT_EQ(vtu::advanced_refresh->x3, 2);  // read back from GC 13h = 5Ah
}

TEST(CommandLine, MissingTypeBecomesMultiScanAtStartUp) {
  Machine m;
  // The upper half is 0, meaning no type. Start-up writes type 3 and here also clears bits 2 and
  // 3, which the options keep: 0Dh becomes 31h.
  m.pc.machine().vga().set_reg(Block::kGc, 0x12, 0x0D);
  EXPECT_EQ(m.pc.run({"/?"}), vtu::kExitOk);
  EXPECT_EQ(hex2(m.gc(0x12)), "31");
  EXPECT_EQ(vtu::type_index, 2);
}

// With DOS on code page 932 the program puts the display back in mode 03h
// after the interactive mode's "cls".
TEST(ProgramEnd, CodePage932EndsInMode3) {
  for (uint16_t codepage : {932, 437}) {
    SCOPED_TRACE("code page " + std::to_string(codepage));
    emu::Straps s;
    s.codepage = codepage;
    harness::TestPc pc(s);
    EXPECT_EQ(pc.run({"/NA"}, "ESC"), vtu::kExitOk);
    EXPECT_EQ(vtu::environment_code, codepage == 932 ? 5 : 0);
    const std::vector<std::string>& t = pc.trace();
    // The search runs backwards, so it finds the last "cls"; the lines it passes on the way are
    // those traced after it.
    auto cls = std::find_if(t.rbegin(), t.rend(), [](const std::string& l) { return l.rfind("cmd \"cls\"", 0) == 0; });
    ASSERT_NE(cls, t.rend());
    std::vector<std::string> after(t.rbegin(), cls);
    bool mode3 =
        std::any_of(after.begin(), after.end(), [](const std::string& l) { return l.rfind("int 10 AX=0003", 0) == 0; });
    EXPECT_EQ(mode3, codepage == 932);
  }
}

// An AL of 0 from 5001h decides at once, even on code page 932. Code pages 437 and 932 come next,
// and int 7Ah is asked when 4B80h has returned AAh; its answer then picks 0 or 3.
TEST(DbcsEnvironment, ProbesInOrder) {
  struct Case {
    const char* name;
    uint8_t al_5001;
    uint16_t bx_5001;
    uint16_t codepage;
    uint8_t al_4b80, al_7a;
    uint16_t expected;
  } cases[] = {
      {"5001h supported, BX 0051h", 0x00, 0x0051, 932, 0xAA, 0x01, 1},
      {"5001h supported, other BX", 0x00, 0x0000, 932, 0xAA, 0x01, 0},
      {"code page 437", 0xFF, 0, 437, 0xAA, 0x01, 0},
      {"code page 932", 0xFF, 0, 932, 0xAA, 0x01, 5},
      {"other code page, no 4B80h", 0xFF, 0, 850, 0x00, 0x01, 0},
      {"other code page, 7Ah says 0", 0xFF, 0, 850, 0xAA, 0x00, 0},
      {"other code page, 7Ah answers", 0xFF, 0, 850, 0xAA, 0x01, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    emu::Straps s;
    s.dbcs_5001_al = c.al_5001;
    s.dbcs_5001_bx = c.bx_5001;
    s.codepage = c.codepage;
    s.dbcs_4b80_al = c.al_4b80;
    s.int7a_al = c.al_7a;
    harness::TestPc pc(s);
    // The probe is called outside a run, so the machine is bound by hand, and unbound again before
    // pc goes out of scope at the end of the case.
    emu::bind(&pc.machine());
    EXPECT_EQ(vtu::detect_dbcs_environment(), c.expected);
    emu::bind(nullptr);
  }
}

}  // namespace
