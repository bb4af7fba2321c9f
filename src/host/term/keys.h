// The key parser: bytes as terminals send them into BIOS key words (scan
// code high, character low).
#pragma once
#include <cstdint>
#include <deque>
#include <optional>
#include <string>

namespace host::term {

/// Where the parser's bytes come from, with unget and bounded look-ahead.
class ByteSource {
 public:
  static constexpr int kTimeout = -1;  // nothing came within the wait
  static constexpr int kEnd = -2;      // nothing will ever come
  virtual ~ByteSource() = default;
  /// The next byte, waiting at most `timeout_ms` (-1: for ever).
  int get(int timeout_ms);
  /// Puts bytes back in front of what comes next (the last one ungot comes first).
  void unget(uint8_t byte) { back_.push_front(byte); }
  void unget(const std::string& bytes);
  bool has_pending() const { return !back_.empty(); }

 protected:
  /// One byte from the device: kTimeout or kEnd when there is none.
  virtual int read_byte(int timeout_ms) = 0;

 private:
  std::deque<uint8_t> back_;
};

/// A source over a fixed string: after it, kEnd (or kTimeout when `more`).
class StringSource : public ByteSource {
 public:
  explicit StringSource(std::string bytes) : bytes_(std::move(bytes)) {}

 protected:
  int read_byte(int) override {
    if (pos_ >= bytes_.size()) return ByteSource::kEnd;
    return static_cast<uint8_t>(bytes_[pos_++]);
  }

 private:
  std::string bytes_;
  size_t pos_ = 0;
};

/// One escape sequence as read: ESC [ (CSI), ESC O (SS3), or ESC [ [ (the
/// Linux console's function keys).
struct EscapeSequence {
  enum Kind { kCsi, kSs3, kLinuxFn } kind = kCsi;
  char prefix = 0;  // a private marker: '?', '<', '=' or '>'
  int params[4] = {0, 0, 0, 0};
  int param_count = 0;
  char intermediate = 0;  // one of 20h-2Fh, or 0
  char final = 0;
};

/// How long a lone ESC waits for the rest of a sequence.
constexpr int kEscapeTimeoutMs = 20;

/// Shift and an arrow key, which the display may keep to pan its view.
enum class Pan : uint8_t { kNone, kLeft, kRight, kUp, kDown };

/// Reads one key: nullopt when no key came within `timeout_ms` (-1: waits)
/// or the source ended (`*ended` set). Bytes that make no key (unknown
/// sequences, mouse reports, UTF-8 text) are read and dropped. Shift and an
/// arrow is the arrow's key, with `*pan` set to its direction (else kNone).
std::optional<uint16_t> read_key(ByteSource& source, int timeout_ms, bool* ended = nullptr, Pan* pan = nullptr);

/// The direction of Shift and an arrow key (xterm's ESC [ 1 ; 2 A-D, rxvt's
/// ESC [ a-d), else kNone.
Pan pan_of_sequence(const EscapeSequence& seq);

/// The key word of a sequence, or nullopt when no family knows it.
std::optional<uint16_t> key_of_sequence(const EscapeSequence& seq);

/// The key word of one byte a terminal sends outside a sequence: the
/// printable characters, CR or LF as ENTER, TAB, BS or DEL as BKSP, ESC, and
/// 01h-1Ah as Ctrl with a letter (the letter's scan code, the control code).
std::optional<uint16_t> key_of_terminal_byte(uint8_t byte);

}  // namespace host::term
