#include "emu/keyboard.h"

#include "base/text.h"
#include "emu/machine.h"
#include "emu/us_keyboard.h"

namespace emu {

namespace {

// How long a poll that is not part of a loop of polls waits for a key.
constexpr int kPollWaitMs = 5;

bool is_space_or_line_end(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

std::optional<uint16_t> token_key(std::string_view token) {
  if (token.size() == 1) {
    unsigned char c = static_cast<unsigned char>(token[0]);
    if (c < 0x20 || c > 0x7E) return std::nullopt;
    return static_cast<uint16_t>(scan_code_of(token[0]) << 8 | c);
  }
  for (const NamedKey& k : kNamedKeys) {
    if (base::equal_ignoring_case(token, k.name)) return k.key;
  }
  return std::nullopt;
}

}  // namespace

bool parse_key_script(std::string_view script, std::vector<uint16_t>* keys, std::string* error) {
  std::vector<uint16_t> parsed;
  std::size_t i = 0;
  while (i < script.size()) {
    if (is_space_or_line_end(script[i])) {
      ++i;
      continue;
    }
    std::size_t end = i;
    while (end < script.size() && !is_space_or_line_end(script[end])) ++end;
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
  for (const NamedKey& k : kNamedKeys) {
    if (k.key == key) return std::string(k.name);
  }
  unsigned char c = key & 0xFF;
  if (c > 0x20 && c <= 0x7E && scan_code_of(static_cast<char>(c)) == key >> 8)
    return std::string(1, static_cast<char>(c));
  return "";  // no token names this key word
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
