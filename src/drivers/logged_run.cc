#include "drivers/tests.h"
#include "platform/dos.h"

namespace vtu {

namespace {

constexpr int kLogPiece = 80;  // a line of up to 79 characters and its end

// One character of a number: hexadecimal digits in either case; any other
// character adds some other amount, as it always has.
uint16_t add_digit(uint16_t value, unsigned char c) {
  int digit;
  if (c >= 'a') {
    digit = c - 'a' + 10;
  } else if (c >= 'A') {
    digit = c - 'A' + 10;
  } else {
    digit = c - '0';
  }
  return static_cast<uint16_t>(value * 16 + digit);
}

}  // namespace

bool read_logged_modes(LoggedModes* out) {
  platform::FileHandle f = platform::file_open("vtu.log", "r");
  if (f == platform::kNoFile) return false;
  int count = 0;
  uint16_t value = 0;  // a number runs on across line ends until its comma
  char piece[kLogPiece];
  int length;
  // A piece is scanned by its count: a NUL byte in it is a digit, not its end.
  // Further numbers are ignored, so the reading stops at the twentieth comma
  // however long the file goes on.
  while (count < LoggedModes::kMax && (length = platform::file_read_chars(f, piece, kLogPiece)) >= 0) {
    for (const char* p = piece; p < piece + length && *p != '\n' && count < LoggedModes::kMax; ++p) {
      if (*p == ',') {
        out->modes[count++] = value;
        value = 0;
      } else {
        value = add_digit(value, static_cast<unsigned char>(*p));
      }
    }
  }
  platform::file_close(f);
  out->count = count;
  return true;
}

bool run_logged_tests() {
  LoggedModes logged;
  if (!read_logged_modes(&logged)) {
    platform::std_write("open vtu.log error!!");
    return false;
  }
  for (int i = 0; i < logged.count; ++i) test_graphics_mode(logged.modes[i]);
  return true;
}

}  // namespace vtu
