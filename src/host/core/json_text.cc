/*
 * Turns arbitrary bytes into a quoted JSON string in one pass. At each byte that needs no escape
 * of its own, the writer asks the sequence checker whether a whole character starts there. It then
 * copies that character, or escapes a single byte and tries again at the next one.
 */
#include "host/core/json_text.h"

#include <cstdio>

namespace host {

size_t utf8_sequence_length(std::string_view s) {
  if (s.empty()) return 0;
  const auto b = [&](size_t i) { return static_cast<unsigned char>(s[i]); };
  const unsigned char c = b(0);
  if (c < 0x80) return 1;
  size_t n;
  unsigned char lo = 0x80, hi = 0xBF;  // the range of the second byte
  if (c >= 0xC2 && c <= 0xDF) {
    n = 2;
  } else if (c >= 0xE0 && c <= 0xEF) {
    n = 3;
    if (c == 0xE0) lo = 0xA0;  // no overlong forms
    if (c == 0xED) hi = 0x9F;  // no surrogates
  } else if (c >= 0xF0 && c <= 0xF4) {
    n = 4;
    if (c == 0xF0) lo = 0x90;
    if (c == 0xF4) hi = 0x8F;  // nothing above U+10FFFF
  } else {
    return 0;
  }
  // The size test must come first: b(1) would read past the end of a sequence cut short.
  if (s.size() < n || b(1) < lo || b(1) > hi) return 0;
  for (size_t i = 2; i < n; ++i)
    if (b(i) < 0x80 || b(i) > 0xBF) return 0;
  return n;
}

std::string json_string(std::string_view s) {
  std::string q = "\"";
  char buf[8];
  for (size_t i = 0; i < s.size();) {
    const auto u = static_cast<unsigned char>(s[i]);
    if (u == '"' || u == '\\') {
      q += '\\';
      q += s[i++];
    } else if (u < 0x20 || u == 0x7F) {
      std::snprintf(buf, sizeof buf, "\\u%04X", u);
      q += buf;
      ++i;
    } else if (size_t n = utf8_sequence_length(s.substr(i))) {
      q.append(s.substr(i, n));
      i += n;
    } else {
      std::snprintf(buf, sizeof buf, "\\uDC%02X", u);
      q += buf;
      ++i;
    }
  }
  return q + "\"";
}

}  // namespace host
