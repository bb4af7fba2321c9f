#include "host/cli/hints.h"

#include <sysexits.h>

#include <cstdint>
#include <string_view>

#include "base/text.h"
#include "control/program.h"
#include "host/core/quote.h"

namespace host {

namespace {

// The program compares its words without regard to case (A-Z only).
using base::equal_ignoring_case;

bool is_keyword(std::string_view w) {
  return equal_ignoring_case(w, "autotest") || equal_ignoring_case(w, "chartest") || equal_ignoring_case(w, "log");
}

// The delay as the program reads it: blanks, a sign, digits up to the first
// other character, kept in 16 bits. *whole: the word was a number and nothing else.
int16_t delay_value(std::string_view w, bool* whole) {
  size_t i = 0;
  while (i < w.size() && (w[i] == ' ' || (w[i] >= '\t' && w[i] <= '\r'))) ++i;
  bool negative = false;
  if (i < w.size() && (w[i] == '+' || w[i] == '-')) negative = w[i++] == '-';
  const size_t digits = i;
  uint32_t v = 0;
  bool fits = true;
  for (; i < w.size() && w[i] >= '0' && w[i] <= '9'; ++i) {
    v = v * 10 + static_cast<uint32_t>(w[i] - '0');
    if (v > 32768) fits = false;
  }
  *whole = i > digits && i == w.size() && fits && (negative || v <= 32767);
  return static_cast<int16_t>(negative ? 0u - v : v);
}

}  // namespace

std::vector<std::string> command_line_hints(const std::vector<std::string>& args, int status) {
  std::vector<std::string> hints;
  const size_t n = args.size();
  // Without the controller the program reads no more than its help word; a
  // host failure (64 and up) may have come before the program ran at all.
  if (status == vtu::kExitNoController || status >= EX__BASE) return hints;
  if (n >= 4 && status == vtu::kExitParameterError) {
    hints.push_back("the program takes at most three words (" + std::to_string(n) +
                    " given), so nothing was written; \"vtu /?\" lists the words");
    return hints;
  }
  if (n == 0 || (n == 1 && equal_ignoring_case(args[0], "/na"))) return hints;
  // An option the program does not know writes Monitor Type 3 (an M7 list
  // out of range keeps Monitor Type 7 and says so after the type's line).
  const bool advanced = args[0].size() >= 2 && equal_ignoring_case(std::string_view(args[0]).substr(0, 2), "M7");
  if (status == vtu::kExitParameterError && !advanced)
    hints.push_back("the command line was not understood, so Monitor Type 3 (Multi_Scan) was written; "
                    "\"vtu /?\" lists the words");
  if (n >= 2 && !is_keyword(args[1])) {
    std::string words = quoted_text(args[1]);
    if (n == 3) words += " and " + quoted_text(args[2]);
    hints.push_back(words + (n == 3 ? " were" : " was") +
                    " ignored (the second word is autotest, chartest or log), so no test ran");
  } else if (n == 3 && !equal_ignoring_case(args[2], "pause")) {
    bool whole = false;
    const int16_t delay = delay_value(args[2], &whole);
    if (!whole)
      hints.push_back("the delay " + quoted_text(args[2]) + " was taken as " + std::to_string(delay) +
                      ": it is a number of seconds or pause");
  }
  return hints;
}

}  // namespace host
