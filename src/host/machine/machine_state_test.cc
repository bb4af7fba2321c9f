/*
 * Checks the state file's text, the single settings and the copying of a live machine. The file
 * tests start from one sample state: it is formatted, one line of the text is swapped or the text
 * is cut, and the result is parsed again. Since exactly one line takes the place of another, line
 * numbers found in the good text still hold in the damaged one. The setting tests work on default
 * states, and the capture test takes a running machine through the text into a second one.
 */
#include "host/machine/machine_state.h"

#include <gtest/gtest.h>

#include "emu/q5820.h"
#include "harness/testing/test_pc.h"

namespace host {
namespace {

// Values follow the index, so a register read back under a wrong number or from another block
// shows up as a difference. In gc, i * 7 wraps at 256 yet gives each index its own value.
// vram_file stays empty.
MachineState sample_state() {
  MachineState s;
  s.straps.id = 0x88;
  s.straps.memory = 1;
  s.straps.gc18 = 0x40;
  s.straps.codepage = 932;
  s.straps.dbcs_5001_bx = 0x0051;
  s.straps.program = "D:\\TOOLS\\VTU.EXE";
  for (int i = 0; i < kGcRegisters; ++i) s.gc[i] = static_cast<uint8_t>(i * 7);
  for (int i = 0; i < kCrtcRegisters; ++i) s.crtc[i] = static_cast<uint8_t>(255 - i);
  for (int i = 0; i < kSeqRegisters; ++i) s.seq[i] = static_cast<uint8_t>(0x10 + i);
  for (int i = 0; i < kAttrRegisters; ++i) s.attr[i] = static_cast<uint8_t>(0x30 + i);
  // The three channels differ in most entries, so swapped colours are noticed: entry 10h becomes
  // 10h, 45h, 30h.
  for (int i = 0; i < kDacEntries; ++i)
    s.dac[i] = emu::Rgb{static_cast<uint8_t>(i), static_cast<uint8_t>(i ^ 0x55), static_cast<uint8_t>(3 * i)};
  s.misc = 0x63;
  // Must come after the loops, which left 7Eh here and EEh in crtc[0x11]; the round trip test
  // looks for these two values in the text.
  s.gc[0x12] = 0x35;
  s.crtc[0x11] = 0x20;
  s.bios.mode = 0x105;
  s.bios.columns = 128;
  s.bios.rows = 48;
  s.bios.char_height = 16;
  s.bios.cursor_col = 5;
  s.bios.cursor_row = 7;
  s.bios.cursor_start = 0x20;
  return s;
}

// Replaces line `n` (from 1) of `text` by `line`.
std::string with_line(const std::string& text, int n, const std::string& line) {
  // The text must have at least n lines: past the last newline, find gives npos and the + 1 wraps
  // start back to 0.
  size_t start = 0;
  for (int i = 1; i < n; ++i) start = text.find('\n', start) + 1;
  // The old newline stays in the text, so the number of lines does not change.
  size_t end = text.find('\n', start);
  return text.substr(0, start) + line + text.substr(end);
}

int line_of(const std::string& text, const std::string& prefix) {
  size_t at = text.find("\n" + prefix);
  // Starts at 2 because the loop stops short of the newline at `at`: in "a\nb=1\n" the prefix "b="
  // is found at 1, no newline is counted before it, and the answer is 2.
  int n = 2;
  for (size_t i = 0; i < at; ++i) n += text[i] == '\n';
  return n;
}

TEST(MachineStateFile, RoundTripsEveryField) {
  const MachineState s = sample_state();
  const std::string text = format_machine_state(s);
  // The text itself is checked too, as a writer and a parser that shared a mistake would still
  // agree. The leading newline in each search ties the name to the start of a line.
  EXPECT_TRUE(text.starts_with("# vtu machine state\n"));
  EXPECT_NE(text.find("\ngc.12=35\n"), std::string::npos);
  EXPECT_NE(text.find("\ncrtc.11=20\n"), std::string::npos);
  EXPECT_NE(text.find("\nmode=0105\n"), std::string::npos);
  EXPECT_NE(text.find("\nid=88\n"), std::string::npos);
  EXPECT_NE(text.find("\nmemory=1\n"), std::string::npos);
  EXPECT_NE(text.find("\nprogram=D:\\TOOLS\\VTU.EXE\n"), std::string::npos);
  MachineState back;
  std::string error;
  ASSERT_TRUE(parse_machine_state(text, &back, &error)) << error;
  EXPECT_TRUE(back == s);
}

TEST(MachineStateFile, AcceptsCommentsBlanksCrLfAndAnyCaseOfNames) {
  std::string text = format_machine_state(sample_state());
  const int gc12 = line_of(text, "gc.12=");
  // The newline kept by with_line follows the \r, which makes this line end in CR LF. 3a differs
  // from the sample's 35, so the last check proves this line was read.
  text = with_line(text, gc12, "  GC.12 = 3a  \r");
  text += "\n# a note of the owner\n\n";
  MachineState back;
  std::string error;
  ASSERT_TRUE(parse_machine_state(text, &back, &error)) << error;
  EXPECT_EQ(back.gc[0x12], 0x3A);
}

TEST(MachineStateFile, DamageIsReportedWithItsLine) {
  const std::string good = format_machine_state(sample_state());
  const int gc12 = line_of(good, "gc.12=");
  const int memory = line_of(good, "memory=");
  const int mode = line_of(good, "mode=");
  const int dac = line_of(good, "dac.10=");
  struct Case {
    int line;
    std::string text;
    std::string in_message;
  };
  // gc.11=00 stands in for the gc.12 line, just after the real gc.11, so the second one is
  // reported. The length 8 keeps the NUL in the string; without it the text would end at the 3, a
  // different case.
  const Case cases[] = {
      {gc12, "gc.12=ZZ", "bad value \"ZZ\" for gc.12"},
      {gc12, "gc.12=123", "bad value \"123\""},
      {gc12, "gc.12=", "bad value \"\""},
      {gc12, "gc.12=-1", "bad value"},
      {gc12, "gc.12", "expected NAME=VALUE"},
      {gc12, "frobnicate=1", "unknown name \"frobnicate\""},
      {gc12, "gc.100=00", "unknown name"},
      {gc12, "gc.11=00", "gc.11 is given twice"},
      {gc12, std::string("gc.12=3\0", 8), "bad value"},
      {memory, "memory=4", "memory"},
      {memory, "memory=x", "memory"},
      {line_of(good, "codepage="), "codepage=850", "437 or 932"},
      {mode, "mode=10000", "mode"},
      {dac, "dac.10=12345", "RRGGBB"},
      {line_of(good, "program="), "program=", "program"},
      {line_of(good, "columns="), "columns=256", "columns"},
  };
  for (const Case& c : cases) {
    MachineState out;
    std::string error;
    EXPECT_FALSE(parse_machine_state(with_line(good, c.line, c.text), &out, &error)) << c.text;
    EXPECT_TRUE(error.starts_with("line " + std::to_string(c.line) + ": ")) << c.text << " -> " << error;
    EXPECT_NE(error.find(c.in_message), std::string::npos) << c.text << " -> " << error;
  }
}

TEST(MachineStateFile, AFileCutShortOrEmptyIsAnErrorNotADefault) {
  const std::string good = format_machine_state(sample_state());
  MachineState out;
  std::string error;
  EXPECT_FALSE(parse_machine_state("", &out, &error));
  EXPECT_NE(error.find("missing"), std::string::npos) << error;
  // Cut at a line end: the first key after the cut is missing.
  const size_t cut = good.find("\ncrtc.00=") + 1;
  EXPECT_FALSE(parse_machine_state(good.substr(0, cut), &out, &error));
  EXPECT_EQ(error, "end of file: crtc.00 is missing (the file is cut short?)");
  // Cut anywhere: always an error, never a crash.
  for (size_t n = 0; n < good.size(); n += 97) {
    EXPECT_FALSE(parse_machine_state(good.substr(0, n), &out, &error)) << n;
    EXPECT_FALSE(error.empty());
  }
}

TEST(MachineStateSetting, ChangesOneStrapOrRegisterOrNothing) {
  struct Case {
    std::string setting;
    bool ok;
    std::string check;  // which field to look at
    int value;
  };
  // Refused settings list the default as their value (memory 3, codepage 437, registers 0), which
  // shows the state was left alone. mode and dac.01 are names in the file but not settings.
  const Case cases[] = {
      {"gc.12=35", true, "gc12", 0x35},         {"crtc.11=20", true, "crtc11", 0x20},
      {"seq.02=0F", true, "seq02", 0x0F},       {"attr.10=01", true, "attr10", 0x01},
      {"misc=63", true, "misc", 0x63},          {"id=80", true, "id", 0x80},
      {"codepage=932", true, "codepage", 932},  {"dbcs5001bx=0051", true, "bx", 0x51},
      {"gc.12=GG", false, "gc12", 0x00},        {"gc.1234=00", false, "gc12", 0x00},
      {"memory=7", false, "memory", 3},         {"mode=0012", false, "gc12", 0x00},
      {"dac.01=FFFFFF", false, "gc12", 0x00},   {"nonsense", false, "gc12", 0x00},
      {"codepage=850", false, "codepage", 437},
  };
  for (const Case& c : cases) {
    MachineState s;
    std::string error;
    EXPECT_EQ(apply_setting(c.setting, &s, &error), c.ok) << c.setting << ": " << error;
    // Any check word not named here, such as "memory", falls through to the memory strap.
    int got = c.check == "gc12"       ? s.gc[0x12]
              : c.check == "crtc11"   ? s.crtc[0x11]
              : c.check == "seq02"    ? s.seq[0x02]
              : c.check == "attr10"   ? s.attr[0x10]
              : c.check == "misc"     ? s.misc
              : c.check == "id"       ? s.straps.id
              : c.check == "codepage" ? s.straps.codepage
              : c.check == "bx"       ? s.straps.dbcs_5001_bx
                                      : s.straps.memory;
    EXPECT_EQ(got, c.value) << c.setting;
    if (!c.ok) {
      EXPECT_FALSE(error.empty()) << c.setting;
    }
  }
}

TEST(MachineStateSetting, MemoryFollowsIntoGc12AndGc18TakesEffectAtOnce) {
  MachineState s;
  // 53h has both low bits set; memory=1 changes only those, from 3 to 1, giving 51h with the upper
  // six bits kept.
  s.gc[0x12] = 0x53;
  std::string error;
  ASSERT_TRUE(apply_setting("memory=1", &s, &error)) << error;
  EXPECT_EQ(s.straps.memory, 1);
  EXPECT_EQ(s.gc[0x12], 0x51);
  ASSERT_TRUE(apply_setting("gc18=40", &s, &error)) << error;
  EXPECT_EQ(s.straps.gc18, 0x40);
  EXPECT_EQ(s.gc[0x18], 0x40);
}

TEST(MachineStateCapture, AMachineComesBackAsItWasLeft) {
  harness::TestPc pc;
  emu::Machine& m = pc.machine();
  using B = emu::Q5820::Block;
  m.vga().set_reg(B::kGc, 0x13, 0x5A);
  m.vga().set_reg(B::kCrtc, 0x81, 0x01);
  m.vga().set_dac(7, emu::Rgb{0x12, 0x34, 0x56});
  const MachineState before = capture_machine_state(m);
  MachineState parsed;
  std::string error;
  ASSERT_TRUE(parse_machine_state(format_machine_state(before), &parsed, &error)) << error;

  // A fresh machine, so the values set above can only have come through the text.
  harness::TestPc other;
  apply_machine_state(parsed, other.machine());
  const MachineState after = capture_machine_state(other.machine());
  EXPECT_TRUE(after == before);
  EXPECT_EQ(other.machine().vga().reg(B::kGc, 0x13), 0x5A);
  EXPECT_EQ(other.machine().vga().dac(7), m.vga().dac(7));
  // Guards the line before, which would also hold if both entries were black.
  EXPECT_NE(other.machine().vga().dac(7), (emu::Rgb{0, 0, 0}));
}

}  // namespace
}  // namespace host
