#include "host/cli/hints.h"

#include <sysexits.h>

#include <cstdint>
#include <string_view>

#include "base/text.h"
#include "harness/program_view.h"
#include "host/core/quote.h"

namespace host {

namespace {

// A delay word that is a plain number the program takes as written:
// blanks, a sign, digits and nothing else, within 16 bits.
bool plain_number(std::string_view w) {
  size_t i = 0;
  while (i < w.size() && (w[i] == ' ' || (w[i] >= '\t' && w[i] <= '\r'))) ++i;
  bool negative = false;
  if (i < w.size() && (w[i] == '+' || w[i] == '-')) negative = w[i++] == '-';
  const size_t digits = i;
  uint32_t v = 0;
  for (; i < w.size() && w[i] >= '0' && w[i] <= '9'; ++i)
    if ((v = v * 10 + static_cast<uint32_t>(w[i] - '0')) > 32768) return false;
  return i > digits && i == w.size() && (negative || v <= 32767);
}

}  // namespace

std::vector<std::string> command_line_hints(const std::vector<std::string>& args, int status,
                                            const harness::ProgramRun& run) {
  std::vector<std::string> hints;
  const size_t n = args.size();
  // Without the controller the program reads no more than its help word; a
  // host failure (64 and up) may have come before the program ran at all.
  if (status == harness::kExitNoController || status >= EX__BASE) return hints;
  if (n >= 4 && status == harness::kExitParameterError) {
    hints.push_back("the program takes at most three words (" + std::to_string(n) +
                    " given), so nothing was written; \"vtu /?\" lists the words");
    return hints;
  }
  if (n == 0 || (n == 1 && base::equal_ignoring_case(args[0], "/na"))) return hints;
  // An option the program does not know writes Monitor Type 3 (an M7 list
  // out of range keeps Monitor Type 7 and says so after the type's line).
  if (status == harness::kExitParameterError && run.monitor_type == 3)
    hints.push_back("the command line was not understood, so Monitor Type 3 (Multi_Scan) was written; "
                    "\"vtu /?\" lists the words");
  if (n >= 2 && run.test == harness::TestKind::kNone) {
    std::string words = quoted_text(args[1]);
    if (n == 3) words += " and " + quoted_text(args[2]);
    hints.push_back(words + (n == 3 ? " were" : " was") +
                    " ignored (the second word is autotest, chartest or log), so no test ran");
  } else if (n == 3 && !run.pause && !plain_number(args[2])) {
    hints.push_back("the delay " + quoted_text(args[2]) + " was taken as " + std::to_string(run.delay) +
                    ": it is a number of seconds or pause");
  }
  return hints;
}

}  // namespace host
