// The keyboard: one queue of BIOS key words (scan code high, character low)
// behind int 16h functions 00h/01h and DOS int 21h function 07h. Keys come
// from a script, from the host terminal through a source, or from push().
#pragma once
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace emu {

class Machine;

/// Parses a key script: tokens separated by blanks (ESC ENTER UP DOWN LEFT
/// RIGHT HOME END PGUP PGDN TAB SPACE BKSP F1-F12 KP0-KP9, or one printable
/// character). Returns false and sets `error` (naming the token) on a bad one.
bool parse_key_script(std::string_view script, std::vector<uint16_t>* keys, std::string* error);
/// The script token of a key word (the inverse of parse_key_script), for --record.
std::string key_script_token(uint16_t key);

class Keyboard {
 public:
  explicit Keyboard(Machine& machine) : machine_(machine) {}

  /// Appends keys to the queue.
  void push(uint16_t key);
  void push(const std::vector<uint16_t>& keys);
  /// Where keys come from when the queue is empty. The source waits at most
  /// timeout_ms milliseconds for a key (0 only looks, -1 waits for as long
  /// as it takes) and returns it, or nullopt when none came in that time or,
  /// with -1, none will ever come. Without a source an empty queue means the
  /// script is used up: a read or a poll throws KeysExhausted.
  using Source = std::function<std::optional<uint16_t>(int timeout_ms)>;
  void set_source(Source source) { source_ = std::move(source); }

  /// int 16h 01h: the next key word without taking it. An empty poll that
  /// follows another with nothing else between (a program looping on it)
  /// waits in the source until a key comes; input that has closed by then
  /// throws KeysExhausted.
  std::optional<uint16_t> peek();
  /// int 16h 00h: waits for and takes the next key word.
  uint16_t read();
  /// int 21h 07h: one character; an extended key gives 00h, then its scan code.
  uint8_t read_char();
  /// Keys taken so far, in order (for --record).
  const std::vector<uint16_t>& taken() const { return taken_; }
  void clear();

 private:
  Machine& machine_;
  std::deque<uint16_t> queue_;
  Source source_;
  std::optional<uint8_t> pending_scan_;
  bool empty_poll_ = false;  // the last poll found no key
  std::vector<uint16_t> taken_;
};

}  // namespace emu
