#include "host/term/keys.h"

#include "emu/us_keyboard.h"

namespace host::term {
namespace {

// The keys the US keyboard's table names, and those a terminal sends
// beyond them (the key script has no name for these).
constexpr uint16_t kEsc = emu::named_key("ESC"), kEnter = emu::named_key("ENTER"), kTab = emu::named_key("TAB");
constexpr uint16_t kBackspace = emu::named_key("BKSP");
constexpr uint16_t kUp = emu::named_key("UP"), kDown = emu::named_key("DOWN"), kLeft = emu::named_key("LEFT"),
                   kRight = emu::named_key("RIGHT");
constexpr uint16_t kHome = emu::named_key("HOME"), kEnd = emu::named_key("END"), kPgUp = emu::named_key("PGUP"),
                   kPgDn = emu::named_key("PGDN");
constexpr uint16_t kInsert = 0x5200, kDelete = 0x5300, kCentre = 0x4C00, kBackTab = 0x0F00;

// The keypad digits 0-9 as with NumLock on.
uint16_t keypad_digit_key(int digit) { return emu::numbered_key("KP", digit); }

uint16_t numbered_function_key(int n) { return emu::numbered_key("F", n); }  // F1-F12

std::optional<uint16_t> cursor_key(char final) {
  switch (final) {
    case 'A': return kUp;
    case 'B': return kDown;
    case 'C': return kRight;
    case 'D': return kLeft;
    case 'H': return kHome;
    case 'F': return kEnd;
    case 'E': return kCentre;  // keypad 5 without NumLock
    case 'P': return numbered_function_key(1);
    case 'Q': return numbered_function_key(2);
    case 'R': return numbered_function_key(3);
    case 'S': return numbered_function_key(4);
    default: return std::nullopt;
  }
}

// ESC [ n ~: the VT220 editing and function keys (also rxvt's Home/End).
std::optional<uint16_t> tilde_key(int n) {
  // clang-format off
  switch (n) {
    case 1: case 7: return kHome;
    case 2: return kInsert;
    case 3: return kDelete;
    case 4: case 8: return kEnd;
    case 5: return kPgUp;
    case 6: return kPgDn;
    case 11: case 12: case 13: case 14: case 15: return numbered_function_key(n - 10);
    case 17: case 18: case 19: case 20: case 21: return numbered_function_key(n - 11);
    case 23: case 24: return numbered_function_key(n - 12);
    default: return std::nullopt;
  }
  // clang-format on
}

// ESC [ code ; mods u: kitty's keyboard protocol.
std::optional<uint16_t> unicode_key(int code) {
  if (code == 27) return kEsc;
  if (code >= 57399 && code <= 57408) return keypad_digit_key(code - 57399);
  if (code == 57414) return kEnter;
  if (code < 0x80) return key_of_terminal_byte(static_cast<uint8_t>(code));
  return std::nullopt;
}

std::optional<uint16_t> csi_key(const EscapeSequence& seq) {
  if (seq.prefix || seq.intermediate) return std::nullopt;  // replies and private forms
  // rxvt's Shift and an arrow.
  if (seq.param_count == 0 && seq.final >= 'a' && seq.final <= 'd')
    return cursor_key(static_cast<char>(seq.final - 0x20));
  if (seq.final == '~') return seq.param_count ? tilde_key(seq.params[0]) : std::nullopt;
  if (seq.final == 'u') return seq.param_count ? unicode_key(seq.params[0]) : std::nullopt;
  if (seq.final == 'Z') return kBackTab;
  if (seq.final == 'G') return kCentre;  // the Linux console's keypad 5
  // A cursor position report (ESC [ row ; col R) is not F3.
  if (seq.final == 'R' && seq.param_count == 2 && seq.params[0] != 1) return std::nullopt;
  return cursor_key(seq.final);
}

// ESC O x: cursor keys in application mode, F1-F4, the keypad in application mode.
std::optional<uint16_t> ss3_key(const EscapeSequence& seq) {
  char f = seq.final;
  if (f >= 'p' && f <= 'y') return keypad_digit_key(f - 'p');
  switch (f) {
    case 'M': return kEnter;
    case 'j': return uint16_t{0x372A};
    case 'k': return uint16_t{0x4E2B};
    case 'm': return uint16_t{0x4A2D};
    case 'n': return uint16_t{0x532E};
    case 'o': return uint16_t{0x352F};
    default: return cursor_key(f);
  }
}

// Reads the rest of a sequence after ESC; false when it is no sequence
// (what was read is given back to the source then, ESC aside).
enum class Read { kSequence, kLoneEscape, kBroken };

Read read_sequence(ByteSource& src, EscapeSequence* seq) {
  int b = src.get(kEscapeTimeoutMs);
  if (b < 0) return Read::kLoneEscape;
  if (b == '[') {
    seq->kind = EscapeSequence::kCsi;
  } else if (b == 'O') {
    seq->kind = EscapeSequence::kSs3;
  } else if (b == '_' || b == 'P' || b == ']' || b == '^' || b == 'X') {
    // A string from the terminal (a late reply to a query): up to ST or BEL.
    for (int prev = 0;; prev = b) {
      b = src.get(kEscapeTimeoutMs);
      if (b < 0 || b == 0x07 || (prev == 0x1B && b == '\\')) return Read::kBroken;
    }
  } else {
    src.unget(static_cast<uint8_t>(b));  // ESC then a key: the ESC is a key of its own
    return Read::kLoneEscape;
  }
  constexpr int kMaxLength = 64;
  bool sub_param = false;
  for (int n = 0;; ++n) {
    if (n >= kMaxLength) {
      // Too long for any key: read past the rest of it, up to its final byte.
      for (;;) {
        b = src.get(kEscapeTimeoutMs);
        if (b < 0) return Read::kBroken;
        if (b < 0x20 || b > 0x3F) break;
      }
      if (b < 0x40 || b > 0x7E) src.unget(static_cast<uint8_t>(b));
      return Read::kBroken;
    }
    b = src.get(kEscapeTimeoutMs);
    if (b < 0) return Read::kBroken;
    if (b == '[' && n == 0 && seq->kind == EscapeSequence::kCsi) {
      seq->kind = EscapeSequence::kLinuxFn;
      continue;
    }
    if (b >= '0' && b <= '9') {
      if (sub_param) continue;
      if (seq->param_count == 0) seq->param_count = 1;
      int& p = seq->params[seq->param_count - 1];
      if (p < 100000) p = p * 10 + (b - '0');
    } else if (b == ';') {
      sub_param = false;
      if (seq->param_count == 0) seq->param_count = 1;
      if (seq->param_count < 4) ++seq->param_count;
    } else if (b == ':') {
      sub_param = true;
    } else if (b >= '<' && b <= '?' && n == 0) {
      seq->prefix = static_cast<char>(b);
    } else if (b >= 0x20 && b <= 0x2F) {
      seq->intermediate = static_cast<char>(b);
    } else if (b >= 0x40 && b <= 0x7E) {
      seq->final = static_cast<char>(b);
      return Read::kSequence;
    } else {
      src.unget(static_cast<uint8_t>(b));  // a control byte or ESC: a new start
      return Read::kBroken;
    }
  }
}

}  // namespace

int ByteSource::get(int timeout_ms) {
  if (!back_.empty()) {
    int b = back_.front();
    back_.pop_front();
    return b;
  }
  return read_byte(timeout_ms);
}

void ByteSource::unget(const std::string& bytes) {
  for (auto it = bytes.rbegin(); it != bytes.rend(); ++it) unget(static_cast<uint8_t>(*it));
}

std::optional<uint16_t> key_of_terminal_byte(uint8_t b) {
  if (b == 0x0D || b == 0x0A) return kEnter;
  if (b == 0x09) return kTab;
  if (b == 0x7F || b == 0x08) return kBackspace;
  if (b == 0x1B) return kEsc;
  if (b >= 0x20 && b < 0x7F) return static_cast<uint16_t>(emu::scan_code_of(static_cast<char>(b)) << 8 | b);
  // Ctrl and a letter: the letter's key with the control code.
  if (b >= 0x01 && b <= 0x1A) return static_cast<uint16_t>(emu::scan_code_of(static_cast<char>('a' + b - 1)) << 8 | b);
  return std::nullopt;
}

std::optional<uint16_t> key_of_sequence(const EscapeSequence& seq) {
  switch (seq.kind) {
    case EscapeSequence::kCsi: return csi_key(seq);
    case EscapeSequence::kSs3: return ss3_key(seq);
    case EscapeSequence::kLinuxFn:
      if (seq.final >= 'A' && seq.final <= 'E') return numbered_function_key(seq.final - 'A' + 1);
      return std::nullopt;
  }
  return std::nullopt;
}

Pan pan_of_sequence(const EscapeSequence& seq) {
  if (seq.kind != EscapeSequence::kCsi || seq.prefix || seq.intermediate) return Pan::kNone;
  char final = seq.final;
  if (seq.param_count == 0 && final >= 'a' && final <= 'd')
    final = static_cast<char>(final - 0x20);
  else if (!(seq.param_count == 2 && seq.params[0] == 1 && seq.params[1] == 2))
    return Pan::kNone;  // the modifier 2 is Shift alone
  switch (final) {
    case 'A': return Pan::kUp;
    case 'B': return Pan::kDown;
    case 'C': return Pan::kRight;
    case 'D': return Pan::kLeft;
    default: return Pan::kNone;
  }
}

std::optional<uint16_t> read_key(ByteSource& src, int timeout_ms, bool* ended, Pan* pan) {
  if (ended) *ended = false;
  if (pan) *pan = Pan::kNone;
  for (;;) {
    int b = src.get(timeout_ms);
    if (b == ByteSource::kEnd) {
      if (ended) *ended = true;
      return std::nullopt;
    }
    if (b == ByteSource::kTimeout) return std::nullopt;
    if (b == 0x1B) {
      EscapeSequence seq;
      switch (read_sequence(src, &seq)) {
        case Read::kLoneEscape: return kEsc;
        case Read::kBroken: continue;
        case Read::kSequence:
          if (auto key = key_of_sequence(seq)) {
            if (pan) *pan = pan_of_sequence(seq);
            return key;
          }
          continue;
      }
    }
    if (b >= 0xC0) {  // UTF-8 text: no PC key; read past its continuation bytes
      int extra = b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : 1;
      for (int i = 0; i < extra; ++i) {
        int c = src.get(kEscapeTimeoutMs);
        if (c < 0) break;
        if ((c & 0xC0) != 0x80) {
          src.unget(static_cast<uint8_t>(c));
          break;
        }
      }
      continue;
    }
    if (auto key = key_of_terminal_byte(static_cast<uint8_t>(b))) return key;
  }
}

}  // namespace host::term
