#include "host/core/quote.h"

#include <gtest/gtest.h>

#include <string>

namespace host {
namespace {

TEST(Quote, ControlBytesAreEscapedAndLongValuesCut) {
  using namespace std::string_literals;
  struct Case {
    std::string text, shown, quoted;
  };
  const std::string long_value(300, 'a');
  // clang-format off
  const Case cases[] = {
      {"plain", "plain", "\"plain\""},
      {"", "", "\"\""},
      {"\x1B]2;TITLE\a", "\\x1B]2;TITLE\\x07", "\"\\x1B]2;TITLE\\x07\""},
      {"a\nb\rc\td\x7F", "a\\x0Ab\\x0Dc\\x09d\\x7F", "\"a\\x0Ab\\x0Dc\\x09d\\x7F\""},
      {"nul\0byte"s, "nul\\x00byte", "\"nul\\x00byte\""},
      {"say \"hi\" C:\\X", "say \"hi\" C:\\X", "\"say \\\"hi\\\" C:\\\\X\""},
      // UTF-8 letters stay; a C1 control (U+009B, the one-byte CSI) and bytes
      // that are not UTF-8 do not.
      {"K\xC3\xB6ln \xE2\x82\xAC", "K\xC3\xB6ln \xE2\x82\xAC", "\"K\xC3\xB6ln \xE2\x82\xAC\""},
      {"\xC2\x9B" "31m", "\\xC2\\x9B31m", "\"\\xC2\\x9B31m\""},
      {"\x9B" "31m \xFF \xC3", "\\x9B31m \\xFF \\xC3", "\"\\x9B31m \\xFF \\xC3\""},
      {"\xE0\x80\xAF", "\\xE0\\x80\\xAF", "\"\\xE0\\x80\\xAF\""},  // an overlong "/"
      {long_value, std::string(200, 'a') + "...", "\"" + std::string(200, 'a') + "...\""},
      {std::string(200, 'b'), std::string(200, 'b'), "\"" + std::string(200, 'b') + "\""},
      // The cut counts characters: an escape or a UTF-8 letter is one.
      {std::string(300, '\x01'), [] {
         std::string s;
         for (int i = 0; i < 200; ++i) s += "\\x01";
         return s + "...";
       }(), ""},
  };
  // clang-format on
  for (const Case& c : cases) {
    EXPECT_EQ(shown_text(c.text), c.shown) << c.text;
    if (!c.quoted.empty()) {
      EXPECT_EQ(quoted_text(c.text), c.quoted) << c.text;
    }
  }
  std::string euros;
  for (int i = 0; i < 250; ++i) euros += "\xE2\x82\xAC";
  EXPECT_EQ(shown_text(euros), euros.substr(0, 600) + "...");
}

}  // namespace
}  // namespace host
