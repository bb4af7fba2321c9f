#include "host/term/caps.h"

#include <gtest/gtest.h>

#include <map>

namespace host::term {
namespace {

struct Case {
  const char* what;
  std::map<std::string, std::string> env;
  bool truecolour;
  Graphics graphics;
  // False where the table expects the choice to stay open; kSymbols is then just the value held
  // until the terminal answers.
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
    // Like getenv, gives nullptr for a variable that is not set. The pointer returned points into
    // c.env, which outlives the call.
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
  caps.in_tmux = true;
  // An explicit word wins even with in_tmux set.
  EXPECT_TRUE(apply_graphics_option("sixel", &caps));
  EXPECT_EQ(caps.graphics, Graphics::kSixel);
  // Runs on the Caps that already holds sixel: auto is accepted and changes nothing.
  EXPECT_TRUE(apply_graphics_option("auto", &caps));
  EXPECT_EQ(caps.graphics, Graphics::kSixel);
  EXPECT_FALSE(apply_graphics_option("ascii", &caps));
}

TEST(Caps, DeviceAttributesReplies) {
  EXPECT_TRUE(device_attributes_have_sixel("\x1b[?62;4;6;22c"));    // xterm -ti vt340
  // Attribute 4 also counts in last place, where c ends it and not a semicolon.
  EXPECT_TRUE(device_attributes_have_sixel("\x1b[?64;1;2;4c"));
  EXPECT_FALSE(device_attributes_have_sixel("\x1b[?62;22c"));
  EXPECT_FALSE(device_attributes_have_sixel("\x1b[?4c"));            // 4 as the class, not an attribute
  EXPECT_FALSE(device_attributes_have_sixel("\x1b[?62;4"));          // cut short
}

}  // namespace
}  // namespace host::term
