#include "host/cli/hints.h"

#include <gtest/gtest.h>

#include "harness/program_view.h"
#include "harness/testing/test_pc.h"
#include "test_support/helpers.h"

namespace host {
namespace {

using test_support::joined;

// Each command line is run by the program on a fresh machine (one without
// the controller where `absent`), and the hints read what it understood.
TEST(Hints, FollowWhatTheProgramUnderstood) {
  const std::string type3 =
      "the command line was not understood, so Monitor Type 3 (Multi_Scan) was written; \"vtu /?\" lists the words";
  struct Case {
    std::vector<std::string> args;
    int status;  // what the run must end with
    std::vector<std::string> hints;
  };
  const Case cases[] = {
      {{}, harness::kExitKeysExhausted, {}},
      {{"/NA"}, harness::kExitKeysExhausted, {}},
      {{"M5"}, 0, {}},
      {{"m5", "AUTOTEST", "PAUSE"}, harness::kExitKeysExhausted, {}},
      {{"M5", "autotest", "30"}, 0, {}},
      {{"M5", "autotest", "-3"}, 0, {}},
      {{"M5", "autotest", "+7"}, 0, {}},
      {{"M5", "autotest", "5s"}, 0, {"the delay \"5s\" was taken as 5: it is a number of seconds or pause"}},
      {{"M5", "autotest", "70000"}, 0,
       {"the delay \"70000\" was taken as 4464: it is a number of seconds or pause"}},
      {{"M5", "autotest", ""}, 0, {"the delay \"\" was taken as 0: it is a number of seconds or pause"}},
      {{"M5", "test"}, 0, {"\"test\" was ignored (the second word is autotest, chartest or log), so no test ran"}},
      {{"chartest"}, harness::kExitParameterError, {type3}},
      {{"M9", "log"}, harness::kExitParameterError, {type3}},
      {{"m7,3,0,0,0"}, harness::kExitParameterError, {}},
      {{"a", "b", "c", "d"}, harness::kExitParameterError,
       {"the program takes at most three words (4 given), so nothing was written; \"vtu /?\" lists the words"}},
  };
  for (const Case& c : cases) {
    harness::TestPc pc;
    ASSERT_EQ(pc.run(c.args), c.status) << joined(c.args);
    EXPECT_EQ(command_line_hints(c.args, c.status, harness::program_run()), c.hints) << joined(c.args);
  }
}

TEST(Hints, NoneWhenTheProgramReadNothing) {
  // Without the controller the program reads no word but its help.
  for (const std::vector<std::string>& args : {std::vector<std::string>{"chartest"}, {"M5", "autotst"}}) {
    harness::TestPc pc(emu::Straps{.id = 0x00});
    ASSERT_EQ(pc.run(args), harness::kExitNoController) << joined(args);
    EXPECT_EQ(command_line_hints(args, harness::kExitNoController, harness::program_run()),
              std::vector<std::string>{})
        << joined(args);
  }
  // A host failure may have come before the program ran at all.
  EXPECT_EQ(command_line_hints({"M5", "autotst"}, 75, harness::ProgramRun{}), std::vector<std::string>{});
}

}  // namespace
}  // namespace host
