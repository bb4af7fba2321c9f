// Small text helpers: blanks off the ends, comparing without regard to case
// (A-Z only, whatever the locale) and hex digits.
#pragma once
#include <string>
#include <string_view>

namespace base {

/// `s` without the characters of `chars` at its start.
std::string_view trim_front(std::string_view s, std::string_view chars = " \t");
/// `s` without the characters of `chars` at its end.
std::string_view trim_back(std::string_view s, std::string_view chars = " \t");
/// `s` without blanks (spaces and tabs) at either end.
std::string_view trim(std::string_view s);

/// `c` with A-Z made a-z; every other byte as it is.
constexpr char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
/// `c` with a-z made A-Z; every other byte as it is.
constexpr char ascii_upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }
/// `s` with A-Z made a-z.
std::string ascii_lower(std::string_view s);
/// `s` with a-z made A-Z.
std::string ascii_upper(std::string_view s);

/// True when `a` and `b` are the same but for the case of A-Z.
bool equal_ignoring_case(std::string_view a, std::string_view b);
/// True when `s` begins with `prefix` but for the case of A-Z.
bool starts_with_ignoring_case(std::string_view s, std::string_view prefix);

/// `value` in upper-case hex digits, at least `digits` of them (zeros in
/// front), more when the value needs them: hex(0x3CE, 2) is "3CE".
std::string hex(unsigned value, int digits = 1);
/// Appends the low `digits` hex digits of `value` (upper case) to *out.
void append_hex(std::string* out, unsigned value, int digits);

/// `format` (a printf format of one or two doubles, such as "%.2f kHz") filled
/// in with `a` and `b`; at most 63 characters.
std::string formatted(const char* format, double a, double b = 0);

}  // namespace base
