#include "host/term/keys.h"

#include <gtest/gtest.h>

#include <vector>

#include "base/text.h"

namespace host::term {
namespace {

// Every key the bytes make, in order.
std::vector<uint16_t> keys_of(const std::string& bytes) {
  StringSource src(bytes);
  std::vector<uint16_t> keys;
  bool ended = false;
  for (int guard = 0; guard < 100; ++guard) {
    auto key = read_key(src, -1, &ended);
    if (!key) break;
    keys.push_back(*key);
  }
  return keys;
}

std::string hex(const std::vector<uint16_t>& keys) {
  std::string s;
  for (uint16_t k : keys) s += base::hex(k, 4) + " ";
  return s;
}

std::string printable(const std::string& bytes) {
  std::string s;
  for (char c : bytes) {
    if (c == 0x1b)
      s += "\\e";
    else if (static_cast<uint8_t>(c) < 0x20 || static_cast<uint8_t>(c) >= 0x7F)
      s += "\\x" + std::to_string(static_cast<uint8_t>(c));
    else
      s += c;
  }
  return s;
}

struct Case {
  const char* terminal;
  std::string bytes;
  std::vector<uint16_t> keys;
};

// clang-format off
const Case kCases[] = {
  // Cursor keys, normal and application modes.
  {"xterm",   "\x1b[A\x1b[B\x1b[C\x1b[D",     {0x4800, 0x5000, 0x4D00, 0x4B00}},
  {"xterm",   "\x1bOA\x1bOB\x1bOC\x1bOD",     {0x4800, 0x5000, 0x4D00, 0x4B00}},
  {"xterm",   "\x1b[1;5A\x1b[1;2D",           {0x4800, 0x4B00}},  // with Ctrl, Shift
  // Home and End in all their forms, the keypad's among them.
  {"xterm",   "\x1b[H\x1b[F\x1bOH\x1bOF",     {0x4700, 0x4F00, 0x4700, 0x4F00}},
  {"VTE",     "\x1b[H\x1b[F\x1b[1;5H",        {0x4700, 0x4F00, 0x4700}},
  {"tmux",    "\x1b[1~\x1b[4~",               {0x4700, 0x4F00}},
  {"linux",   "\x1b[1~\x1b[4~\x1b[G",         {0x4700, 0x4F00, 0x4C00}},
  {"rxvt",    "\x1b[7~\x1b[8~",               {0x4700, 0x4F00}},
  {"xterm",   "\x1b[5~\x1b[6~\x1b[2~\x1b[3~", {0x4900, 0x5100, 0x5200, 0x5300}},
  // Function keys.
  {"xterm",   "\x1bOP\x1bOQ\x1bOR\x1bOS",     {0x3B00, 0x3C00, 0x3D00, 0x3E00}},
  {"xterm",   "\x1b[15~\x1b[17~\x1b[21~\x1b[23~\x1b[24~", {0x3F00, 0x4000, 0x4400, 0x8500, 0x8600}},
  {"xterm",   "\x1b[1;2P\x1b[1;5S",           {0x3B00, 0x3E00}},
  {"rxvt",    "\x1b[11~\x1b[14~",             {0x3B00, 0x3E00}},
  {"linux",   "\x1b[[A\x1b[[B\x1b[[E\x1b[17~", {0x3B00, 0x3C00, 0x3F00, 0x4000}},
  {"kitty",   "\x1bOP\x1b[13~",               {0x3B00, 0x3D00}},
  // The keypad in application mode: digits as with NumLock on, Enter.
  {"xterm",   "\x1bOp\x1bOt\x1bOw\x1bOy\x1bOM", {0x5230, 0x4B34, 0x4737, 0x4939, 0x1C0D}},
  {"kitty",   "\x1b[57399u\x1b[57407u\x1b[57414u", {0x5230, 0x4838, 0x1C0D}},
  {"kitty",   "\x1b[27u\x1b[13u\x1b[97;5u",   {0x011B, 0x1C0D, 0x1E61}},
  // Plain bytes: Enter as CR or LF, Tab, Backspace as DEL or BS, letters, digits.
  {"any",     "\r\n\t\x7f\x08",               {0x1C0D, 0x1C0D, 0x0F09, 0x0E08, 0x0E08}},
  {"any",     "yYn1 ~",                       {0x1579, 0x1559, 0x316E, 0x0231, 0x3920, 0x297E}},
  {"any",     "\x01\x1a",                     {0x1E01, 0x2C1A}},  // Ctrl-A, Ctrl-Z
  // Esc alone, Esc before a key, Esc before a sequence.
  {"any",     "\x1b",                         {0x011B}},
  {"any",     "\x1by",                        {0x011B, 0x1579}},
  {"any",     "\x1b\x1b[A",                   {0x011B, 0x4800}},
  // What is no key is dropped: replies, mouse reports, UTF-8 text.
  {"xterm",   "\x1b[?62;4;22c" "a",           {0x1E61}},
  {"xterm",   "\x1b[<0;10;5M" "\x1b[24;80R" "b", {0x3062}},
  {"VTE",     "\xc3\xa9" "x" "\xe2\x94\x80",  {0x2D78}},
  {"any",     "\x1b[99~" "c",                 {0x2E63}},
  {"kitty",   "\x1b_Gi=31;OK\x1b\\" "d",       {0x2064}},  // a late reply to the picture query
  {"xterm",   "\x1b]11;rgb:0000/0000/0000\x07" "e", {0x1265}},
  // A sequence cut by another ESC: the ESC starts again.
  {"any",     "\x1b[1\x1b[B",                 {0x5000}},
};
// clang-format on

TEST(KeyParser, BytesAsTerminalsSendThemGiveBiosKeyWords) {
  for (const Case& c : kCases) {
    EXPECT_EQ(hex(keys_of(c.bytes)), hex(c.keys)) << c.terminal << ": \"" << printable(c.bytes) << "\"";
  }
}

// Shift and an arrow is the arrow for the program, and tells the display
// which way to pan; with Ctrl or alone it pans nothing.
TEST(KeyParser, ShiftAndAnArrowTellsThePan) {
  struct PanCase {
    const char* terminal;
    std::string bytes;
    uint16_t key;
    Pan pan;
  };
  const PanCase cases[] = {
      {"xterm", "\x1b[1;2D", 0x4B00, Pan::kLeft}, {"xterm", "\x1b[1;2C", 0x4D00, Pan::kRight},
      {"xterm", "\x1b[1;2A", 0x4800, Pan::kUp},   {"xterm", "\x1b[1;2B", 0x5000, Pan::kDown},
      {"rxvt", "\x1b[d", 0x4B00, Pan::kLeft},     {"rxvt", "\x1b[a", 0x4800, Pan::kUp},
      {"xterm", "\x1b[D", 0x4B00, Pan::kNone},    {"xterm", "\x1b[1;5D", 0x4B00, Pan::kNone},
      {"xterm", "\x1bOD", 0x4B00, Pan::kNone},    {"xterm", "\x1b[1;2H", 0x4700, Pan::kNone},
  };
  for (const PanCase& c : cases) {
    StringSource src(c.bytes);
    Pan pan = Pan::kDown;
    auto key = read_key(src, -1, nullptr, &pan);
    EXPECT_EQ(key, c.key) << c.terminal << ": " << printable(c.bytes);
    EXPECT_EQ(pan, c.pan) << c.terminal << ": " << printable(c.bytes);
  }
}

// A source that answers "nothing yet" at the marked places, noting how long
// it was asked to wait.
class GappedSource : public ByteSource {
 public:
  explicit GappedSource(std::vector<int> script) : script_(std::move(script)) {}
  std::vector<int> waits;

 protected:
  int read_byte(int timeout_ms) override {
    if (pos_ >= script_.size()) return kEnd;
    int b = script_[pos_++];
    if (b == kTimeout) waits.push_back(timeout_ms);
    return b;
  }

 private:
  std::vector<int> script_;
  size_t pos_ = 0;
};

TEST(KeyParser, EscFollowedByAPauseIsEscAfterAShortTimeout) {
  GappedSource src({0x1b, ByteSource::kTimeout, '[', 'A'});
  std::vector<uint16_t> keys;
  while (auto key = read_key(src, -1)) keys.push_back(*key);
  // ESC, then "[A" typed later: three keys, not the Up key.
  EXPECT_EQ(hex(keys), hex({0x011B, 0x1A5B, 0x1E41}));
  ASSERT_EQ(src.waits.size(), 1u);
  EXPECT_GE(src.waits[0], 10);
  EXPECT_LE(src.waits[0], 25);
}

TEST(KeyParser, NoKeyWithinTheWaitIsNotTheEnd) {
  GappedSource src({ByteSource::kTimeout, 'q'});
  bool ended = true;
  EXPECT_FALSE(read_key(src, 0, &ended).has_value());
  EXPECT_FALSE(ended);
  EXPECT_EQ(read_key(src, 0, &ended), uint16_t{0x1071});
  EXPECT_FALSE(read_key(src, 0, &ended).has_value());
  EXPECT_TRUE(ended);
}

TEST(KeyParser, AnOverlongSequenceIsDroppedWithoutEatingTheNextKey) {
  std::string junk = "\x1b[" + std::string(200, '1') + "~";
  // 200 digits run past the look-ahead bound: none of them becomes a key.
  EXPECT_EQ(hex(keys_of(junk + "\x1b[B")), hex({0x5000}));
}

}  // namespace
}  // namespace host::term
