/*
 * Drives the option parser with tables of word lists and compares what it leaves in HostOptions,
 * or the message it returns, with the expected result. Each table row parses into a HostOptions of
 * its own, so no row sees what an earlier one set. Two tests without a table parse several times
 * into the same object instead. Rejected input is matched by a piece of the message, apart from
 * the limit on the number of modes, where the whole text is compared.
 */
#include "host/cli/options.h"

#include <gtest/gtest.h>

#include "test_support/helpers.h"

namespace host {
namespace {

using test_support::joined;

// The bracketed form keeps word boundaries visible: "[a][b]" cannot be mistaken for one word
// holding both letters.
TEST(HostOptions, SplitsHostOptionsFromTheProgramsWords) {
  struct Case {
    std::vector<std::string> words;
    std::string program;  // the program's words, bracketed
    std::string machine;
    DisplayKind display;
    std::string snapshots;
  };
  // Only the first "--" is a separator and is dropped: "--machine=x", "--", "--", "y" leaves
  // "[--][y]". An option that needs a value takes the next word whatever it looks like, so in
  // "--machine", "--display=none" the second word becomes the machine and the display stays
  // automatic.
  const Case cases[] = {
      {{}, "", "", DisplayKind::kAutomatic, ""},
      {{"/?"}, "[/?]", "", DisplayKind::kAutomatic, ""},
      {{"-?"}, "[-?]", "", DisplayKind::kAutomatic, ""},
      {{"a", "b", "c", "d"}, "[a][b][c][d]", "", DisplayKind::kAutomatic, ""},
      {{"--machine=m", "M7,1,2,2,1"}, "[M7,1,2,2,1]", "m", DisplayKind::kAutomatic, ""},
      {{"--display=none", "--snapshots=shots", "M6", "log", "0"}, "[M6][log][0]", "", DisplayKind::kNone, "shots"},
      // After the first program word everything is the program's, "--" words too.
      {{"M3", "--display=none"}, "[M3][--display=none]", "", DisplayKind::kAutomatic, ""},
      {{"--", "--help"}, "[--help]", "", DisplayKind::kAutomatic, ""},
      {{"--machine=x", "--", "--", "y"}, "[--][y]", "x", DisplayKind::kAutomatic, ""},
      {{"--display=terminal", "--"}, "", "", DisplayKind::kTerminal, ""},
      // A value as the next word, and names cut short where only one fits.
      {{"--machine", "dir", "M5"}, "[M5]", "dir", DisplayKind::kAutomatic, ""},
      {{"--mach=dir", "--disp", "none", "M5"}, "[M5]", "dir", DisplayKind::kNone, ""},
      {{"--machine", "--display=none"}, "", "--display=none", DisplayKind::kAutomatic, ""},
      {{"--snap", "s", "--", "-h"}, "[-h]", "", DisplayKind::kAutomatic, "s"},
      // -h and -V are the host's; the other single-dash words are the program's own.
      {{"-h"}, "", "", DisplayKind::kAutomatic, ""},
      {{"--display=none", "-V"}, "", "", DisplayKind::kNone, ""},
      {{"-help"}, "[-help]", "", DisplayKind::kAutomatic, ""},
      {{"M5", "-h"}, "[M5][-h]", "", DisplayKind::kAutomatic, ""},
      {{"--display=window", "M5"}, "[M5]", "", DisplayKind::kWindow, ""},
  };
  for (const Case& c : cases) {
    HostOptions o;
    std::string error;
    // A failed parse ends the test here, since the fields compared below would mean nothing for
    // that row.
    ASSERT_TRUE(parse_host_options(c.words, &o, &error)) << joined(c.words) << ": " << error;
    EXPECT_EQ(joined(o.program_args), c.program) << joined(c.words);
    EXPECT_EQ(o.machine, c.machine) << joined(c.words);
    EXPECT_EQ(o.display, c.display) << joined(c.words);
    // The rows with "-h" and "-V" prove here only that those words do not reach the program; the
    // flags they set are checked in the next test.
    EXPECT_EQ(o.snapshots, c.snapshots) << joined(c.words);
  }
}

TEST(HostOptions, ShortHelpAndVersion) {
  HostOptions o;
  std::string error;
  ASSERT_TRUE(parse_host_options({"-h"}, &o, &error)) << error;
  EXPECT_TRUE(o.help);
  // The second call reuses the object in which help is already set, and only version is looked at,
  // so nothing here settles whether a parse clears earlier flags.
  ASSERT_TRUE(parse_host_options({"-V"}, &o, &error)) << error;
  EXPECT_TRUE(o.version);
}

// --modes: the log keyword's list, as the program reads it from vtu.log.
TEST(HostOptions, ModesBecomeTheModeListFile) {
  struct Case {
    std::string value;
    std::vector<uint16_t> modes;
    std::string file;
  };
  // Numbers are hex with or without a trailing h in either case, so "12" is 0x12, not twelve. The
  // file text comes back in upper case, without leading zeros, and with a comma after the last
  // mode too: "0dH" becomes "D,".
  const Case cases[] = {
      {"12h,101h", {0x12, 0x101}, "12,101,\r\n"},
      {"12,101", {0x12, 0x101}, "12,101,\r\n"},
      {"0dH,117h,FFFF", {0x0D, 0x117, 0xFFFF}, "D,117,FFFF,\r\n"},
      {"3", {0x03}, "3,\r\n"},
  };
  for (const Case& c : cases) {
    HostOptions o;
    std::string error;
    ASSERT_TRUE(parse_host_options({"--modes=" + c.value, "M5", "log"}, &o, &error)) << c.value << ": " << error;
    EXPECT_TRUE(o.modes_given);
    EXPECT_EQ(o.modes, c.modes) << c.value;
    EXPECT_EQ(mode_list_text(o.modes), c.file) << c.value;
    EXPECT_EQ(joined(o.program_args), "[M5][log]");
  }
  // Each value breaks the list's form in its own way: nothing at all, a trailing comma, a letter
  // that is no hex digit, a space for a comma, a number over 16 bits (10000h is one more than
  // FFFFh), a 0x prefix, an h without digits, and a sign.
  for (const std::string bad : {"", "12h,", "x", "12h 101h", "10000", "0x12", "h", "-1"}) {
    HostOptions o;
    std::string error;
    EXPECT_FALSE(parse_host_options({"--modes=" + bad}, &o, &error)) << bad;
    EXPECT_TRUE(error.starts_with("--modes: expected hex mode numbers separated by commas")) << bad << ": " << error;
  }
  std::string twenty_one;
  // Builds "10,11,...,30". Each entry is also a valid hex number, so the count of 21 is the only
  // ground for refusal.
  for (int i = 0; i < 21; ++i) twenty_one += (i ? "," : "") + std::to_string(10 + i);
  HostOptions o;
  std::string error;
  EXPECT_FALSE(parse_host_options({"--modes=" + twenty_one}, &o, &error));
  EXPECT_EQ(error, "--modes: at most 20 modes (the program's list holds 20)");
}

// "--machine M5": the value came as the next word, so it may be a program word.
TEST(HostOptions, TellsAMachineGivenAsTheNextWord) {
  struct Case {
    std::vector<std::string> words;
    bool next_word;
  };
  // The last --machine decides the flag: "--machine a" followed by "--machine=b" ends false, and
  // the reverse order ends true.
  const Case cases[] = {
      {{"--machine", "M5"}, true},
      {{"--mach", "M5", "autotest"}, true},
      {{"--machine=M5"}, false},
      {{"--keys", "--machine", "M5"}, false},  // "--machine" is the key script there
      {{"--machine", "a", "--machine=b"}, false},
      {{"--machine=a", "--machine", "b"}, true},
  };
  for (const Case& c : cases) {
    HostOptions o;
    std::string error;
    ASSERT_TRUE(parse_host_options(c.words, &o, &error)) << joined(c.words) << ": " << error;
    EXPECT_EQ(o.machine_next_word, c.next_word) << joined(c.words);
  }
}

TEST(HostOptions, ReadsKeysClockAndFlags) {
  HostOptions o;
  std::string error;
  ASSERT_TRUE(parse_host_options({"--keys=DOWN ENTER ESC", "--clock=virtual:30:100", "--graphics=sixel",
                                  "--trace=t.txt", "--record=r.txt", "--help", "--version"},
                                 &o, &error))
      << error;
  EXPECT_TRUE(o.keys_given);
  EXPECT_EQ(o.keys, "DOWN ENTER ESC");
  EXPECT_TRUE(o.keys_file.empty());
  EXPECT_EQ(o.clock, emu::ClockMode::kVirtual);
  EXPECT_EQ(o.clock_start, 30);
  EXPECT_EQ(o.clock_step_ms, 100);
  EXPECT_EQ(o.graphics, GraphicsKind::kSixel);
  EXPECT_FALSE(o.dos_output);
  EXPECT_EQ(o.trace, "t.txt");
  EXPECT_EQ(o.record, "r.txt");
  EXPECT_TRUE(o.help);
  EXPECT_TRUE(o.version);

  // The object still holds 30 and 100 from the first parse, so the expected 0 and 250 show that a
  // plain "virtual" ends with the default start and step.
  ASSERT_TRUE(parse_host_options({"--keys=@script.txt", "--clock=virtual"}, &o, &error)) << error;
  EXPECT_TRUE(o.keys_given);
  EXPECT_EQ(o.keys_file, "script.txt");
  EXPECT_EQ(o.clock, emu::ClockMode::kVirtual);
  EXPECT_EQ(o.clock_start, 0);
  EXPECT_EQ(o.clock_step_ms, 250);

  ASSERT_TRUE(parse_host_options({"--keys="}, &o, &error)) << error;
  EXPECT_TRUE(o.keys_given) << "an empty script is a script with no keys";
  EXPECT_EQ(o.keys, "");

  // "--dos" is enough for --dos-output, and because that option takes no value, the "--keys" after
  // it is still read as an option.
  ASSERT_TRUE(parse_host_options({"--dos", "--keys", "ESC", "--clock", "real"}, &o, &error)) << error;
  EXPECT_TRUE(o.dos_output);
  EXPECT_EQ(o.keys, "ESC");
  EXPECT_EQ(o.clock, emu::ClockMode::kReal);
}

TEST(HostOptions, RejectsMalformedOptionsNamingThem) {
  struct Case {
    std::vector<std::string> words;
    std::string in_message;
  };
  // The expected piece is the option's name, the refused value, or the part of the syntax that was
  // wrong, such as START or STEP_MS. Names may be shortened but values may not: "--display=term"
  // fails. "--machines" is longer than the real name, so it is unrecognized and gets a suggestion,
  // while "--m" fits two names and is ambiguous.
  const Case cases[] = {
      {{"--bogus"}, "--bogus"},
      {{"--machine"}, "--machine"},
      {{"--machine="}, "--machine"},
      {{"--display=tty"}, "tty"},
      {{"--graphics=ascii"}, "ascii"},
      {{"--clock=fast"}, "fast"},
      {{"--clock=virtual:60"}, "START"},
      {{"--clock=virtual:x"}, "START"},
      {{"--clock=virtual:5:0"}, "STEP_MS"},
      {{"--clock=virtual:5:10ms"}, "STEP_MS"},
      {{"--keys"}, "--keys"},
      {{"--keys=@"}, "--keys"},
      {{"--help=yes"}, "--help"},
      {{"--version=2"}, "--version"},
      {{"--snapshots="}, "--snapshots"},
      {{"--display=none", "--trace"}, "--trace"},
      {{"--display"}, "requires a value"},
      {{"--display=term"}, "expected auto, terminal, window or none"},
      {{"--d=none"}, "ambiguous; possibilities: '--display' '--dos-output'"},
      {{"--dos-output=yes"}, "'--dos-output' takes no value"},
      {{"--machines=x"}, "unrecognized option '--machines'; did you mean '--machine'?"},
      {{"--dispaly=none"}, "unrecognized option '--dispaly'; did you mean '--display'?"},
      {{"--m=x"}, "ambiguous; possibilities: '--machine' '--modes'"},
  };
  for (const Case& c : cases) {
    HostOptions o;
    std::string error;
    EXPECT_FALSE(parse_host_options(c.words, &o, &error)) << joined(c.words);
    EXPECT_NE(error.find(c.in_message), std::string::npos) << joined(c.words) << ": " << error;
  }
}

}  // namespace
}  // namespace host
