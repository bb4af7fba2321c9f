/*
 * Checks how the terminal's abilities are worked out from environment variables, the word of the
 * graphics option, compiled terminfo entries and raw reply bytes. Most tests walk a table and add
 * the row's name to each failure, so one bad row doesn't hide the others. Variables come from a
 * map through a lookup function handed to the code under test, which stands in for the process's
 * environment. The terminfo test also needs the tic program and a scratch directory.
 */
#include "host/term/caps.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>

namespace host::term {
namespace {

struct Case {
  const char* what;
  // A variable left out of the map reads as unset, not as empty.
  std::map<std::string, std::string> env;
  bool truecolour;
  Graphics graphics;
  // Compared with graphics_known: kSymbols with false here means undecided, while kSymbols with
  // true is a settled answer.
  bool known;
};

TEST(Caps, FromTheEnvironment) {
  // clang-format off
  const Case cases[] = {
    {"kitty",            {{"TERM", "xterm-kitty"}, {"KITTY_WINDOW_ID", "1"}, {"COLORTERM", "truecolor"}}, true, Graphics::kKitty, true},
    {"WezTerm",          {{"TERM", "xterm-256color"}, {"TERM_PROGRAM", "WezTerm"}, {"COLORTERM", "truecolor"}}, true, Graphics::kKitty, true},
    {"foot",             {{"TERM", "foot"}, {"COLORTERM", "truecolor"}}, true, Graphics::kSixel, true},
    {"mlterm",           {{"TERM", "mlterm"}}, false, Graphics::kSixel, true},
    {"tmux in kitty",    {{"TERM", "tmux-256color"}, {"TMUX", "/tmp/s,1,0"}, {"KITTY_WINDOW_ID", "1"}, {"COLORTERM", "24bit"}}, true, Graphics::kSymbols, true},
    {"screen",           {{"TERM", "screen-256color"}}, false, Graphics::kSymbols, true},
    {"Linux console",    {{"TERM", "linux"}}, false, Graphics::kSymbols, true},
    {"VTE",              {{"TERM", "xterm-256color"}, {"VTE_VERSION", "7006"}, {"COLORTERM", "truecolor"}}, true, Graphics::kSymbols, true},
    {"xterm: ask",       {{"TERM", "xterm-256color"}}, false, Graphics::kSymbols, false},
    {"COLORTERM=yes",    {{"TERM", "xterm-256color"}, {"COLORTERM", "yes"}}, false, Graphics::kSymbols, false},
  };
  // clang-format on
  for (const Case& c : cases) {
    // The pointer handed back points into the row's own map, which outlives the call.
    Caps caps = caps_from_environment([&](const char* name) -> const char* {
      auto it = c.env.find(name);
      return it == c.env.end() ? nullptr : it->second.c_str();
    });
    EXPECT_EQ(caps.truecolour, c.truecolour) << c.what;
    EXPECT_EQ(caps.graphics, c.graphics) << c.what;
    EXPECT_EQ(caps.graphics_known, c.known) << c.what;
  }
}

TEST(Caps, GraphicsOptionOverridesAndRejectsOtherWords) {
  Caps caps;
  // The option's word has to win even here, though the table above expects symbols for tmux inside
  // kitty.
  caps.in_tmux = true;
  EXPECT_TRUE(apply_graphics_option("sixel", &caps));
  EXPECT_EQ(caps.graphics, Graphics::kSixel);
  // Depends on the call before it: "auto" succeeds and leaves the sixel choice already in caps.
  EXPECT_TRUE(apply_graphics_option("auto", &caps));
  EXPECT_EQ(caps.graphics, Graphics::kSixel);
  EXPECT_FALSE(apply_graphics_option("ascii", &caps));
}

TEST(Caps, DeviceAttributesReplies) {
  EXPECT_TRUE(device_attributes_have_sixel("\x1b[?62;4;6;22c"));  // xterm -ti vt340
  // Here the 4 comes last, ended by the final c instead of a semicolon.
  EXPECT_TRUE(device_attributes_have_sixel("\x1b[?64;1;2;4c"));
  EXPECT_FALSE(device_attributes_have_sixel("\x1b[?62;22c"));
  EXPECT_FALSE(device_attributes_have_sixel("\x1b[?4c"));    // 4 as the class, not an attribute
  EXPECT_FALSE(device_attributes_have_sixel("\x1b[?62;4"));  // cut short
}

// Entries compiled by tic, in both of its formats (colors of 2^24 takes
// the 32-bit one), with true colour said each way, and without.
TEST(Caps, TerminfoEntriesThatSayTrueColour) {
  // A shell that can't find tic returns non-zero, so the test is skipped, not failed.
  if (std::system("tic -V >/dev/null 2>&1") != 0) GTEST_SKIP() << "no tic here";
  // The process id keeps test runs going on at the same time out of each other's directory.
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("vtu-terminfo-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  struct Case {
    const char* name;
    const char* caps;
    bool truecolour;
  };
  // The vtu-256 row has extended capabilities too, Ms and AX, so having an extended part must not
  // count as true colour. In vtu-tc-off the @ cancels Tc.
  const Case cases[] = {
      {"vtu-tc", "Tc, colors#256,", true},
      {"vtu-rgb", "RGB, colors#256,", true},
      {"vtu-rgb-number", "RGB#8, colors#256,", true},
      {"vtu-rgb-string", "RGB=8/8/8, colors#256,", true},
      {"vtu-direct", "colors#0x1000000, setrgbf=\\E[38;2;%p1%{65536}%/%d;%p1%{256}%/%{255}%&%d;%p1%{255}%&%dm,", true},
      {"vtu-256", "colors#256, cols#80, smso=\\E[7m, Ms=\\E]52;%p1%s;%p2%s\\007, AX,", false},
      {"vtu-tc-off", "Tc@, colors#256,", false},
  };
  std::string source;
  // The first row becomes "vtu-tc|a test," and then a tab-indented line "Tc, colors#256,", as
  // terminfo source wants its continuation lines.
  for (const Case& c : cases) source += std::string(c.name) + "|a test,\n\t" + c.caps + "\n";
  {
    std::FILE* f = std::fopen((dir / "test.ti").c_str(), "w");
    ASSERT_TRUE(f);
    std::fputs(source.c_str(), f);
    // Closing flushes the text to disk before tic, a separate process, reads it.
    std::fclose(f);
  }
  // Without -x tic drops names it doesn't know, such as Tc.
  ASSERT_EQ(std::system(("tic -x -o " + dir.string() + " " + (dir / "test.ti").string() + " 2>/dev/null").c_str()), 0);
  const std::map<std::string, std::string> env = {{"TERMINFO", dir.string()}};
  const Getenv getenv = [&](const char* name) -> const char* {
    auto it = env.find(name);
    return it == env.end() ? nullptr : it->second.c_str();
  };
  for (const Case& c : cases) {
    const std::string entry = terminfo_entry(c.name, getenv);
    // An empty entry would let the rows that expect false pass without testing anything.
    ASSERT_FALSE(entry.empty()) << c.name;
    EXPECT_EQ(terminfo_entry_has_truecolour(entry), c.truecolour) << c.name;
    // Cut short anywhere, an entry is read without harm.
    for (size_t n = 0; n < entry.size(); n += 7) terminfo_entry_has_truecolour(entry.substr(0, n));
  }
  EXPECT_EQ(terminfo_entry("../v/vtu-tc", getenv), "");
  EXPECT_EQ(terminfo_entry("vtu-none", getenv), "");
  std::filesystem::remove_all(dir);
}

TEST(Caps, RepliesThatSayTrueColour) {
  struct Case {
    const char* what;
    std::string reply;
    bool truecolour;
  };
  // XTGETTCAP spells names in hex: 5463 is Tc and 524742 is RGB, and the digit after P is 1 for a
  // known name. One known name is enough, even after a refusal. The DECRQSS rows count only when
  // the colour comes back as 1, 2, 3, so 1, 2, 4 fails.
  const Case cases[] = {
      {"XTGETTCAP knows Tc", "\x1bP1+r5463=\x1b\\", true},
      {"XTGETTCAP knows RGB", "\x1bP0+r5463\x1b\\\x1bP1+r524742=382F382F38\x1b\\", true},
      {"XTGETTCAP knows neither", "\x1bP0+r5463\x1b\\\x1bP0+r524742\x1b\\", false},
      {"DECRQSS with colons", "\x1bP1$r0;48:2::1:2:3m\x1b\\", true},
      {"DECRQSS with semicolons", "\x1bP1$r48;2;1;2;3m\x1b\\", true},
      {"DECRQSS, the colour made one of 256", "\x1bP1$r0;48;5;16m\x1b\\", false},
      {"DECRQSS, another colour", "\x1bP1$r0;48:2::1:2:4m\x1b\\", false},
      {"DECRQSS refused", "\x1bP0$r\x1b\\", false},
      {"the device attributes alone", "\x1b[?64;1;2;6;22c", false},
      {"nothing", "", false},
  };
  for (const Case& c : cases) EXPECT_EQ(replies_say_truecolour(c.reply), c.truecolour) << c.what;
}

}  // namespace
}  // namespace host::term
