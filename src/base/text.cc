/*
 * Trims views, folds ASCII case and prints hex digits. Trimming only narrows the caller's view, so
 * the result points into the same characters and must not outlive them. The string forms of case
 * folding and the comparisons go through the single-character folds, and hex() settles a width
 * before append_hex() writes the digits.
 */
#include "base/text.h"

#include <cstdio>

namespace base {

std::string_view trim_front(std::string_view s, std::string_view chars) {
  while (!s.empty() && chars.find(s.front()) != std::string_view::npos) s.remove_prefix(1);
  return s;
}

std::string_view trim_back(std::string_view s, std::string_view chars) {
  while (!s.empty() && chars.find(s.back()) != std::string_view::npos) s.remove_suffix(1);
  return s;
}

std::string_view trim(std::string_view s) { return trim_back(trim_front(s)); }

std::string ascii_lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = ascii_lower(c);
  return out;
}

std::string ascii_upper(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = ascii_upper(c);
  return out;
}

bool equal_ignoring_case(std::string_view a, std::string_view b) {
  // With equal lengths, a prefix match covers the whole string.
  return a.size() == b.size() && starts_with_ignoring_case(a, b);
}

bool starts_with_ignoring_case(std::string_view s, std::string_view prefix) {
  if (s.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    if (ascii_lower(s[i]) != ascii_lower(prefix[i])) return false;
  }
  return true;
}

std::string hex(unsigned value, int digits) {
  // Stopping at 8 keeps the shift at 28 or less. For 0x3CE, shifts by 4 and 8 leave something and
  // 12 leaves 0, so 3 digits are needed.
  int needed = 1;
  while (needed < 8 && value >> (4 * needed) != 0) ++needed;
  std::string out;
  append_hex(&out, value, digits > needed ? digits : needed);
  return out;
}

void append_hex(std::string* out, unsigned value, int digits) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  // Shifting a 32-bit value by 32 or more is undefined, so places past the eighth get '0'.
  for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4) *out += kDigits[shift < 32 ? (value >> shift) & 0x0F : 0];
}

std::string formatted(const char* format, double a, double b) {
  char buf[64];
  std::snprintf(buf, sizeof buf, format, a, b);
  return buf;
}

}  // namespace base
