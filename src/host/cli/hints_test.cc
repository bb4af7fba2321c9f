#include "host/cli/hints.h"

#include <gtest/gtest.h>

#include "control/program.h"
#include "test_support/helpers.h"

namespace host {
namespace {

using test_support::joined;

TEST(Hints, FollowTheProgramsGrammar) {
  const std::string type3 =
      "the command line was not understood, so Monitor Type 3 (Multi_Scan) was written; \"vtu /?\" lists the words";
  struct Case {
    std::vector<std::string> args;
    int status;
    std::vector<std::string> hints;
  };
  const Case cases[] = {
      {{}, 0, {}},
      {{"/NA"}, 0, {}},
      {{"M5"}, 0, {}},
      {{"m5", "AUTOTEST", "PAUSE"}, 0, {}},
      {{"M5", "autotest", "30"}, 0, {}},
      {{"M5", "autotest", "-3"}, 0, {}},
      {{"M5", "autotest", "+7"}, 0, {}},
      {{"M5", "autotest", "5s"}, 0, {"the delay \"5s\" was taken as 5: it is a number of seconds or pause"}},
      {{"M5", "autotest", "70000"}, 0,
       {"the delay \"70000\" was taken as 4464: it is a number of seconds or pause"}},
      {{"M5", "autotest", ""}, 0, {"the delay \"\" was taken as 0: it is a number of seconds or pause"}},
      {{"M5", "test"}, 0, {"\"test\" was ignored (the second word is autotest, chartest or log), so no test ran"}},
      {{"chartest"}, vtu::kExitParameterError, {type3}},
      {{"M9", "log"}, vtu::kExitLogMissing, {}},
      {{"M9", "log"}, vtu::kExitParameterError, {type3}},
      {{"m7,3,0,0,0"}, vtu::kExitParameterError, {}},
      {{"a", "b", "c", "d"}, vtu::kExitParameterError,
       {"the program takes at most three words (4 given), so nothing was written; \"vtu /?\" lists the words"}},
      // No controller: the program read nothing; a host failure: it may not have run.
      {{"chartest"}, vtu::kExitNoController, {}},
      {{"M5", "autotst"}, vtu::kExitNoController, {}},
      {{"M5", "autotst"}, 75, {}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(command_line_hints(c.args, c.status), c.hints) << joined(c.args) << " status " << c.status;
}

}  // namespace
}  // namespace host
