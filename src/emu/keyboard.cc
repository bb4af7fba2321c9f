#include "emu/keyboard.h"

#include <array>
#include <cctype>

#include "emu/machine.h"

namespace emu {

namespace {

// How long a poll that is not part of a loop of polls waits for a key.
constexpr int kPollWaitMs = 5;

struct NamedKey {
  const char* name;
  uint16_t key;
};

// clang-format off
constexpr NamedKey named_keys[] = {
  {"ESC",   0x011B}, {"ENTER", 0x1C0D}, {"UP",    0x4800}, {"DOWN",  0x5000},
  {"LEFT",  0x4B00}, {"RIGHT", 0x4D00}, {"HOME",  0x4700}, {"END",   0x4F00},
  {"PGUP",  0x4900}, {"PGDN",  0x5100}, {"TAB",   0x0F09}, {"SPACE", 0x3920},
  {"BKSP",  0x0E08},
  {"F1",    0x3B00}, {"F2",    0x3C00}, {"F3",    0x3D00}, {"F4",    0x3E00},
  {"F5",    0x3F00}, {"F6",    0x4000}, {"F7",    0x4100}, {"F8",    0x4200},
  {"F9",    0x4300}, {"F10",   0x4400}, {"F11",   0x8500}, {"F12",   0x8600},
  // The keypad digits as NumLock on gives them: the key's scan code, the digit.
  {"KP0",   0x5230}, {"KP1",   0x4F31}, {"KP2",   0x5032}, {"KP3",   0x5133},
  {"KP4",   0x4B34}, {"KP5",   0x4C35}, {"KP6",   0x4D36}, {"KP7",   0x4737},
  {"KP8",   0x4838}, {"KP9",   0x4939},
};

// US keyboard scan codes of the printable characters 20h-7Eh.
constexpr std::array<uint8_t, 95> printable_scan{
  0x39, 0x02, 0x28, 0x04, 0x05, 0x06, 0x08, 0x28,  //   ! " # $ % & '
  0x0A, 0x0B, 0x09, 0x0D, 0x33, 0x0C, 0x34, 0x35,  // ( ) * + , - . /
  0x0B, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08,  // 0 1 2 3 4 5 6 7
  0x09, 0x0A, 0x27, 0x27, 0x33, 0x0D, 0x34, 0x35,  // 8 9 : ; < = > ?
  0x03, 0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22,  // @ A B C D E F G
  0x23, 0x17, 0x24, 0x25, 0x26, 0x32, 0x31, 0x18,  // H I J K L M N O
  0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11,  // P Q R S T U V W
  0x2D, 0x15, 0x2C, 0x1A, 0x2B, 0x1B, 0x07, 0x0C,  // X Y Z [ \ ] ^ _
  0x29, 0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22,  // ` a b c d e f g
  0x23, 0x17, 0x24, 0x25, 0x26, 0x32, 0x31, 0x18,  // h i j k l m n o
  0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11,  // p q r s t u v w
  0x2D, 0x15, 0x2C, 0x1A, 0x2B, 0x1B, 0x29,        // x y z { | } ~
};
// clang-format on

bool equal_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i])))
      return false;
  }
  return true;
}

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

std::optional<uint16_t> token_key(std::string_view token) {
  if (token.size() == 1) {
    unsigned char c = static_cast<unsigned char>(token[0]);
    if (c < 0x20 || c > 0x7E) return std::nullopt;
    return static_cast<uint16_t>(printable_scan[c - 0x20] << 8 | c);
  }
  for (const NamedKey& k : named_keys) {
    if (equal_ignoring_case(token, k.name)) return k.key;
  }
  return std::nullopt;
}

}  // namespace

bool parse_key_script(std::string_view script, std::vector<uint16_t>* keys, std::string* error) {
  std::vector<uint16_t> parsed;
  std::size_t i = 0;
  while (i < script.size()) {
    if (is_blank(script[i])) {
      ++i;
      continue;
    }
    std::size_t end = i;
    while (end < script.size() && !is_blank(script[end])) ++end;
    std::string_view token = script.substr(i, end - i);
    std::optional<uint16_t> key = token_key(token);
    if (!key) {
      if (error) *error = "unknown key \"" + std::string(token) + "\"";
      return false;
    }
    parsed.push_back(*key);
    i = end;
  }
  if (keys) keys->insert(keys->end(), parsed.begin(), parsed.end());
  return true;
}

std::string key_script_token(uint16_t key) {
  for (const NamedKey& k : named_keys) {
    if (k.key == key) return k.name;
  }
  unsigned char c = key & 0xFF;
  if (c > 0x20 && c <= 0x7E && printable_scan[c - 0x20] == key >> 8) return std::string(1, static_cast<char>(c));
  return "";  // no token names this key word
}

uint8_t scan_code_of(char c) {
  const unsigned char u = static_cast<unsigned char>(c);
  return u >= 0x20 && u <= 0x7E ? printable_scan[u - 0x20] : 0;
}

void Keyboard::push(uint16_t key) { queue_.push_back(key); }

void Keyboard::push(const std::vector<uint16_t>& keys) { queue_.insert(queue_.end(), keys.begin(), keys.end()); }

std::optional<uint16_t> Keyboard::peek() {
  if (!queue_.empty()) return queue_.front();
  if (!source_) throw KeysExhausted("the key script is used up");
  machine_.check_stop();
  // A program that polls again and again with nothing between only waits for
  // a key: it gets it as soon as it is typed, and the core sleeps till then.
  // Any other poll may be followed by something the program does meanwhile
  // (reading the clock, drawing), so it waits a little at most.
  const bool looping = empty_poll_ && machine_.poll_repeats();
  if (std::optional<uint16_t> key = source_(looping ? -1 : kPollWaitMs)) {
    empty_poll_ = false;
    queue_.push_back(*key);
    return key;
  }
  machine_.check_stop();  // a wait cut short by a signal that ends the run
  if (looping) throw KeysExhausted("the key input has closed");
  empty_poll_ = true;
  return std::nullopt;
}

uint16_t Keyboard::read() {
  empty_poll_ = false;
  if (queue_.empty()) {
    std::optional<uint16_t> key = source_ ? source_(-1) : std::nullopt;
    machine_.check_stop();  // a blocking read ends early when the host stops the run
    if (!key) throw KeysExhausted("the key script is used up");
    queue_.push_back(*key);
  }
  uint16_t key = queue_.front();
  queue_.pop_front();
  taken_.push_back(key);
  return key;
}

uint8_t Keyboard::read_char() {
  if (pending_scan_) {
    uint8_t scan = *pending_scan_;
    pending_scan_.reset();
    return scan;
  }
  uint16_t key = read();
  uint8_t ch = key & 0xFF;
  if (ch == 0x00 || ch == 0xE0) {
    pending_scan_ = static_cast<uint8_t>(key >> 8);
    return 0x00;
  }
  return ch;
}

void Keyboard::clear() {
  queue_.clear();
  pending_scan_.reset();
  empty_poll_ = false;
  taken_.clear();
}

}  // namespace emu
