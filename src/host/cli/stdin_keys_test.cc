/*
 * Checks how bytes of standard input become key words, first singly through key_of_stdin_byte,
 * then as a stream through StdinKeys on a real pipe. The expected words come from
 * emu::parse_key_script, so typed and scripted keys must agree. Order matters in the pipe tests:
 * each read uses up bytes and carries the CR and end state on to the next.
 */
#include "host/cli/stdin_keys.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "emu/keyboard.h"
#include "emu/machine.h"

namespace host {
namespace {

uint16_t script_key(const std::string& token) {
  std::vector<uint16_t> keys;
  std::string error;
  EXPECT_TRUE(emu::parse_key_script(token, &keys, &error)) << token;
  // 0 when the script gave no key, so an empty vector is not indexed.
  return keys.empty() ? 0 : keys[0];
}

TEST(StdinKeys, BytesBecomeTheKeysAScriptNames) {
  struct Case {
    uint8_t byte;
    bool after_cr;
    std::string token;  // empty: no key
  };
  const Case cases[] = {
      {'a', false, "a"},      {'Z', false, "Z"},     {'7', false, "7"},    {'/', false, "/"},    {'\r', false, "ENTER"},
      {'\n', false, "ENTER"}, {'\n', true, ""},      {0x1B, false, "ESC"}, {'\t', false, "TAB"}, {' ', false, "SPACE"},
      {0x7F, false, "BKSP"},  {0x08, false, "BKSP"}, {0x01, false, ""},    {0x80, false, ""},    {0xFF, false, ""},
  };
  for (const Case& c : cases) {
    std::optional<uint16_t> key = key_of_stdin_byte(c.byte, c.after_cr);
    if (c.token.empty()) {
      EXPECT_FALSE(key) << int(c.byte);
    } else {
      // ASSERT, because the next line dereferences the optional.
      ASSERT_TRUE(key) << int(c.byte);
      EXPECT_EQ(*key, script_key(c.token)) << int(c.byte);
    }
  }
}

TEST(StdinKeys, CrLfIsOneEnterAndTheEndIsFinal) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  const std::string bytes = "y\r\n\x01q";
  ASSERT_EQ(write(fds[1], bytes.data(), bytes.size()), ssize_t(bytes.size()));
  // With the write end closed, the last untimed read meets the end of the input instead of
  // blocking.
  close(fds[1]);
  StdinKeys keys(fds[0]);
  EXPECT_EQ(keys.read(-1), script_key("y"));
  EXPECT_EQ(keys.read(0), script_key("ENTER"));
  EXPECT_EQ(keys.read(-1), script_key("q")) << "LF after CR and the control byte give no key";
  EXPECT_EQ(keys.read(-1), std::nullopt);
  EXPECT_THROW(keys.read(0), emu::KeysExhausted) << "a poll after the end must not spin for ever";
  close(fds[0]);
}

// A timed read gives up when its time is over, and a key that comes in time
// is there; bytes that are no key do not stretch the wait.
TEST(StdinKeys, ATimedReadWaitsItsTimeAtMost) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  StdinKeys keys(fds[0]);
  // The write end is still open, so an empty pipe means "no key yet" and not KeysExhausted.
  EXPECT_EQ(keys.read(0), std::nullopt);
  EXPECT_EQ(keys.read(30), std::nullopt);
  ASSERT_EQ(write(fds[1], "\x01", 1), 1);
  EXPECT_EQ(keys.read(30), std::nullopt) << "a control byte is no key";
  ASSERT_EQ(write(fds[1], "k", 1), 1);
  // The byte is already in the pipe, so 5000 ms is only an upper limit.
  EXPECT_EQ(keys.read(5000), script_key("k"));
  close(fds[1]);
  EXPECT_EQ(keys.read(-1), std::nullopt);
  EXPECT_THROW(keys.read(30), emu::KeysExhausted);
  close(fds[0]);
}

}  // namespace
}  // namespace host
