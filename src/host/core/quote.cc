#include "host/core/quote.h"

namespace host {

namespace {

// The length of the UTF-8 sequence at the start of `s` that encodes one
// printable character, or 0 when the first byte starts none.
std::size_t printable_sequence(std::string_view s) {
  auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  unsigned char b = byte(0);
  if (b >= 0x20 && b < 0x7F) return 1;
  std::size_t n;
  char32_t cp;
  if (b >= 0xC2 && b <= 0xDF) {
    n = 2;
    cp = b & 0x1F;
  } else if (b >= 0xE0 && b <= 0xEF) {
    n = 3;
    cp = b & 0x0F;
  } else if (b >= 0xF0 && b <= 0xF4) {
    n = 4;
    cp = b & 0x07;
  } else {
    return 0;
  }
  if (s.size() < n) return 0;
  for (std::size_t i = 1; i < n; ++i) {
    if ((byte(i) & 0xC0) != 0x80) return 0;
    cp = cp << 6 | (byte(i) & 0x3F);
  }
  // Overlong forms, surrogates, beyond U+10FFFF and the C1 controls are not shown as they are.
  if ((n == 3 && cp < 0x800) || (n == 4 && (cp < 0x10000 || cp > 0x10FFFF))) return 0;
  if (cp >= 0xD800 && cp <= 0xDFFF) return 0;
  if (cp <= 0x9F) return 0;
  return n;
}

std::string escape(std::string_view text, bool in_quotes, std::size_t max) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  std::size_t shown_chars = 0;
  while (!text.empty()) {
    if (shown_chars == max) {
      out += "...";
      break;
    }
    std::size_t n = printable_sequence(text);
    if (n == 0) {
      auto b = static_cast<unsigned char>(text.front());
      out += "\\x";
      out += kHex[b >> 4];
      out += kHex[b & 15];
      n = 1;
    } else if (in_quotes && (text.front() == '"' || text.front() == '\\')) {
      out += '\\';
      out += text.front();
    } else {
      out.append(text.substr(0, n));
    }
    text.remove_prefix(n);
    ++shown_chars;
  }
  return out;
}

}  // namespace

std::string shown_text(std::string_view text, std::size_t max) { return escape(text, false, max); }

std::string quotable_text(std::string_view text) { return escape(text, true, kShownTextMax); }

std::string quoted_text(std::string_view text) { return "\"" + quotable_text(text) + "\""; }

}  // namespace host
