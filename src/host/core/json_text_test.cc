/*
 * Runs a table of plain, escaped and malformed byte strings through json_string and compares the
 * exact JSON text.
 */
#include "host/core/json_text.h"

#include <gtest/gtest.h>

namespace host {
namespace {

TEST(JsonText, EveryByteStringBecomesValidUtf8Json) {
  struct Case {
    std::string bytes, json;
  };
  // Malformed input is escaped byte by byte. In ED A0 80 the first byte fails because A0h is above
  // the 9Fh allowed after EDh; A0h and 80h then fail as bytes that cannot start a sequence.
  const Case cases[] = {
      {"/home/u/.local/state/vtu", "\"/home/u/.local/state/vtu\""},
      {"a\"b\\c", "\"a\\\"b\\\\c\""},
      {"tab\there\n", "\"tab\\u0009here\\u000A\""},
      {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80", "\"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80\""},
      {"/tmp/\xFF", "\"/tmp/\\uDCFF\""},
      {"\xC3", "\"\\uDCC3\""},                                   // cut short
      {"\xC0\xAF", "\"\\uDCC0\\uDCAF\""},                        // overlong "/"
      {"\xED\xA0\x80", "\"\\uDCED\\uDCA0\\uDC80\""},             // a surrogate
      {"\xF4\x90\x80\x80", "\"\\uDCF4\\uDC90\\uDC80\\uDC80\""},  // above U+10FFFF
      {"\x80z", "\"\\uDC80z\""},
  };
  for (const Case& c : cases) EXPECT_EQ(json_string(c.bytes), c.json) << c.bytes;
}

}  // namespace
}  // namespace host
