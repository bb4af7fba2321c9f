#include "host/cli/boot_lines.h"

#include <gtest/gtest.h>

namespace host {
namespace {

std::string bracketed(const std::vector<std::string>& words) {
  std::string s;
  for (const std::string& w : words) s += "[" + w + "]";
  return s;
}

TEST(BootLines, LineEndsAndTheEndOfTheFile) {
  using namespace std::string_literals;
  struct Case {
    std::string bytes;
    std::string lines;  // bracketed
  };
  const Case cases[] = {
      {"", ""},
      {"\r\n", "[]"},
      {"A\r\nB\r\n", "[A][B]"},
      {"A\nB", "[A][B]"},              // no line end after the last line
      {"A\rB\r\r\nC", "[A][B][][C]"},  // a lone CR ends a line too
      {"A\n\r\nB", "[A][][B]"},
      {"A\r\n\x1A"
       "B\r\n",
       "[A]"},  // Ctrl-Z ends the file
      {"A\x1A", "[A]"},
      {"\x1A", ""},
      {"A\0B\r\n\xFF\x01\r\n"s, "[A\0B][\xFF\x01]"s},  // every other byte stays
  };
  for (const Case& c : cases) {
    EXPECT_EQ(bracketed(batch_lines(c.bytes)), c.lines) << printable_line(c.bytes);
  }
  const std::string huge(1 << 20, 'x');
  std::vector<std::string> lines = batch_lines("VTU M5\r\n" + huge);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[1], huge);
}

TEST(BootLines, WhichLinesStartTheProgramAndTheirArguments) {
  using namespace std::string_literals;
  struct Case {
    std::string line;
    bool runs;
    std::string args;  // bracketed
  };
  const Case cases[] = {
      // The program's own line as it writes it, and the same path in any case.
      {"C:\\VTU\\VTU.EXE M5", true, "[M5]"},
      {"c:\\vtu\\vtu.exe m7,1,2,2,1", true, "[m7,1,2,2,1]"},
      {"C:\\VTU\\VTU.EXE", true, ""},
      // The command name with or without drive and folder, any case.
      {"VTU M3", true, "[M3]"},
      {"vtu.exe M3", true, "[M3]"},
      {"Vtu.Exe /NA", true, "[/NA]"},
      {"D:\\TOOLS\\VTU.EXE M1", true, "[M1]"},
      {"C:VTU M2", true, "[M2]"},
      {"\\VTU\\VTU M4", true, "[M4]"},
      // Blanks and tabs separate words, before the command too; "@" keeps the echo off.
      {"  \tVTU\t M5  autotest\t3 ", true, "[M5][autotest][3]"},
      {"@C:\\VTU\\VTU.EXE M6", true, "[M6]"},
      {"@ VTU M6", true, "[M6]"},
      // Shell and DOS operators are argument bytes, nothing more.
      {"C:\\VTU\\VTU.EXE M5 & rm -rf /", true, "[M5][&][rm][-rf][/]"},
      {"VTU M5|touch x", true, "[M5|touch][x]"},
      {"VTU M5 > OUT.TXT", true, "[M5][>][OUT.TXT]"},
      {"VTU M5;reboot", true, "[M5;reboot]"},
      {"VTU \"M5\" $(id) `id`", true, "[\"M5\"][$(id)][`id`]"},
      // Everything else does not run.
      {"", false, ""},
      {"   \t ", false, ""},
      {"@", false, ""},
      {"@ECHO OFF", false, ""},
      {"REM C:\\VTU\\VTU.EXE M5", false, ""},
      {"PATH C:\\DOS;C:\\VTU", false, ""},
      {"SET VTU=M5", false, ""},
      {"C:\\FOO\\FOO.EXE M5", false, ""},
      {"vtux.exe M5", false, ""},
      {"VTU.COM M5", false, ""},
      {"VTU.EXE.BAK M5", false, ""},
      {"C:\\VTU\\ M5", false, ""},
      {"C:\\VTU\\VTU.EXE>NUL M5", false, ""},
      {"VTU\0 M5"s, false, ""},
      {"VTU M5\0"s, false, ""},
  };
  for (const Case& c : cases) {
    BootLine b = parse_boot_line(c.line, "C:\\VTU\\VTU.EXE");
    EXPECT_EQ(b.runs_program, c.runs) << printable_line(c.line);
    EXPECT_EQ(bracketed(b.args), c.args) << printable_line(c.line);
  }
}

TEST(BootLines, AnotherProgramPathAndNone) {
  const struct {
    const char* program;
    const char* line;
    bool runs;
  } cases[] = {
      {"C:\\UTIL\\Q.EXE", "c:\\util\\q.exe M5", true},
      {"C:\\UTIL\\Q.EXE", "C:\\UTIL\\Q.EXEC M5", false},  // the whole word, not a prefix
      {"C:\\UTIL\\Q.EXE", "Q.EXE M5", false},
      {"C:\\UTIL\\Q.EXE", "VTU M5", true},
      {"", "M5", false},
      {"", "VTU M5", true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(parse_boot_line(c.line, c.program).runs_program, c.runs) << c.program << ": " << c.line;
  }
}

TEST(BootLines, PrintableLine) {
  using namespace std::string_literals;
  EXPECT_EQ(printable_line("PATH C:\\DOS;C:\\VTU"), "PATH C:\\DOS;C:\\VTU");
  EXPECT_EQ(printable_line("\x1B[2J\0\x7F\xFF\t"s), "\\x1B[2J\\x00\\x7F\\xFF\\x09");
}

}  // namespace
}  // namespace host
