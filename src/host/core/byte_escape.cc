/*
 * Copies the bytes the predicate keeps and spells out the rest.
 */
#include "host/core/byte_escape.h"

#include <cstdio>

namespace host {

std::string escape_bytes(std::string_view text, bool (*keep)(unsigned char), std::string_view prefix) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    // From a signed char, byte E9h would format as FFFFFFE9, cut to FF.
    const auto u = static_cast<unsigned char>(c);
    if (keep(u)) {
      out += c;
    } else {
      char digits[3];
      std::snprintf(digits, sizeof digits, "%02X", u);
      out += prefix;
      out += digits;
    }
  }
  return out;
}

}  // namespace host
