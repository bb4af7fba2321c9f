#include "drivers/tests.h"
#include "platform/dos.h"

namespace vtu {

namespace {

constexpr int LOGGED_MODES_MAX = 20;
constexpr int LOG_PIECE = 80;  // a line of up to 79 characters and its end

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

bool run_logged_tests() {
  platform::FileHandle f = platform::file_open("vtu.log", "r");
  if (f == platform::no_file) {
    platform::std_write("open vtu.log error!!");
    return false;
  }
  uint16_t modes[LOGGED_MODES_MAX];
  int count = 0;
  uint16_t value = 0;  // a number runs on across line ends until its comma
  char piece[LOG_PIECE];
  int length;
  // A piece is scanned by its count: a NUL byte in it is a digit, not its end.
  // Further numbers are ignored, so the reading stops at the twentieth comma
  // however long the file goes on.
  while (count < LOGGED_MODES_MAX && (length = platform::file_read_chars(f, piece, LOG_PIECE)) >= 0) {
    for (const char* p = piece; p < piece + length && *p != '\n' && count < LOGGED_MODES_MAX; ++p) {
      if (*p == ',') {
        modes[count++] = value;
        value = 0;
      } else {
        value = add_digit(value, static_cast<unsigned char>(*p));
      }
    }
  }
  platform::file_close(f);
  for (int i = 0; i < count; ++i) test_graphics_mode(modes[i]);
  return true;
}

}  // namespace vtu
