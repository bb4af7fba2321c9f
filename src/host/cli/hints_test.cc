#include "host/cli/hints.h"

#include <gtest/gtest.h>

#include "emu/q5820.h"
#include "harness/program_view.h"
#include "harness/testing/test_pc.h"
#include "test_support/helpers.h"

namespace host {
namespace {

using test_support::joined;
using B = emu::Q5820::Block;

// Runs `before` (a Monitor Type word, or nothing) and then `args` on a fresh
// machine (one without the controller where the id strap says so), and
// gives what the hints see of the second run.
RunSeen seen_after(const std::vector<std::string>& before, const std::vector<std::string>& args, int* status,
                   const std::vector<std::string>& host_words = {}, emu::Straps straps = {}) {
  harness::TestPc pc(straps);
  if (!before.empty()) pc.run(before);
  RunSeen seen;
  seen.host_words = host_words;
  seen.args = args;
  seen.gc12_before = pc.machine().vga().reg(B::kGc, 0x12);
  seen.gc13_before = pc.machine().vga().reg(B::kGc, 0x13);
  seen.status = *status = pc.run(args);
  seen.run = harness::program_run();
  seen.gc12_after = pc.machine().vga().reg(B::kGc, 0x12);
  seen.gc13_after = pc.machine().vga().reg(B::kGc, 0x13);
  return seen;
}

// Each command line is run by the program after `before`, and the hints
// read what it understood and what it changed.
TEST(Hints, FollowWhatTheProgramUnderstood) {
  const std::string type3 =
      "the command line was not understood, so Monitor Type 3 (Multi_Scan) was written; \"vtu /?\" lists the words";
  const std::string from_vesa =
      "the parameter error set Monitor Type 3 (Multi_Scan); it was 5 (VESA): vtu M5 restores it";
  struct Case {
    std::vector<std::string> before, args;
    int status;  // what the run must end with
    std::vector<std::string> hints;
    std::vector<std::string> host_words = {};
  };
  // clang-format off
  const Case cases[] = {
      {{}, {}, harness::kExitKeysExhausted, {}},
      {{}, {"/NA"}, harness::kExitKeysExhausted, {}},
      {{}, {"M5"}, 0, {}},
      {{}, {"m5", "AUTOTEST", "PAUSE"}, harness::kExitKeysExhausted, {}},
      {{}, {"M5", "autotest", "30"}, 0, {}},
      {{}, {"M5", "autotest", "-3"}, 0, {}},
      {{}, {"M5", "autotest", "+7"}, 0, {}},
      {{}, {"M5", "autotest", "5s"}, 0, {"the delay \"5s\" was taken as 5: it is a number of seconds or pause"}},
      {{}, {"M5", "autotest", "70000"}, 0,
       {"the delay \"70000\" was taken as 4464: it is a number of seconds or pause"}},
      {{}, {"M5", "autotest", ""}, 0, {"the delay \"\" was taken as 0: it is a number of seconds or pause"}},
      {{}, {"M5", "test"}, 0, {"\"test\" was ignored (the second word is autotest, chartest or log), so no test ran"}},
      // A parameter error where Monitor Type 3 was there already changes nothing.
      {{"M3"}, {"chartest"}, harness::kExitParameterError, {type3}},
      {{"M3"}, {"xyz", "log"}, harness::kExitParameterError, {type3}},
      // One that changed the type says what it was and how to get it back.
      {{"M5"}, {"xyz"}, harness::kExitParameterError, {from_vesa}},
      {{"M5"}, {"M12"}, harness::kExitParameterError,
       {from_vesa, "the Monitor Types are M1 to M7 (M7,x1,x2,x3,x4 for Advanced with its refresh choices)"}},
      {{"M5"}, {"help"}, harness::kExitParameterError,
       {from_vesa, "did you mean \"vtu --help\" (this command's help) or \"vtu /?\" (the program's words)?"}},
      {{"M5"}, {"M7,1,2,2"}, harness::kExitParameterError,
       {"the parameter error set Monitor Type 7 (Advanced); it was 5 (VESA): vtu M5 restores it",
        "the Advanced list is M7,x1,x2,x3,x4 with x1 0-1, x2 0-2, x3 0-2 and x4 0-1, as M7,1,2,2,1; so GC 13h was kept"}},
      {{"M7,1,2,2,1"}, {"M9", "log"}, harness::kExitParameterError,
       {"the parameter error set Monitor Type 3 (Multi_Scan); it was 7 (Advanced): vtu M7,1,2,2,1 restores it",
        "the Monitor Types are M1 to M7 (M7,x1,x2,x3,x4 for Advanced with its refresh choices)"}},
      // A machine that never had a type gets Monitor Type 3 from any run.
      {{}, {"xyz"}, harness::kExitParameterError, {type3}},
      {{}, {"M7,1"}, harness::kExitParameterError,
       {"the parameter error set Monitor Type 7 (Advanced); it was 3 (Multi_Scan): vtu M3 restores it",
        "the Advanced list is M7,x1,x2,x3,x4 with x1 0-1, x2 0-2, x3 0-2 and x4 0-1, as M7,1,2,2,1; so GC 13h was kept"}},
      // Host options in the program's place.
      {{"M5"}, {"-machine=x", "M5"}, harness::kExitParameterError,
       {from_vesa, "did you mean \"--machine=x\"?"}},
      {{}, {"M5", "--display=none"}, 0,
       {"host options go before the program's words: \"vtu --machine=m --display=none M5\""}, {"--machine=m"}},
      {{}, {"M5", "autotest", "--snap", "d"}, harness::kExitParameterError,
       {"host options go before the program's words: \"vtu --snap d M5 autotest\"",
        "the program takes at most three words (4 given), so nothing was written; \"vtu /?\" lists the words"}},
      {{}, {"M5", "-h"}, 0, {"host options go before the program's words: \"vtu -h M5\""}},
      // After a lone "--" they are the program's, as asked.
      {{}, {"M5", "--display=none"}, 0,
       {"\"--display=none\" was ignored (the second word is autotest, chartest or log), so no test ran"}, {"--"}},
      {{"M5"}, {"m7,3,0,0,0"}, harness::kExitParameterError,
       {"the parameter error set Monitor Type 7 (Advanced); it was 5 (VESA): vtu M5 restores it",
        "the Advanced list is M7,x1,x2,x3,x4 with x1 0-1, x2 0-2, x3 0-2 and x4 0-1, as M7,1,2,2,1; so GC 13h was kept"}},
      {{}, {"a", "b", "c", "d"}, harness::kExitParameterError,
       {"the program takes at most three words (4 given), so nothing was written; \"vtu /?\" lists the words"}},
  };
  // clang-format on
  for (const Case& c : cases) {
    int status = 0;
    const RunSeen seen = seen_after(c.before, c.args, &status, c.host_words);
    ASSERT_EQ(status, c.status) << joined(c.args);
    EXPECT_EQ(command_line_hints(seen), c.hints) << joined(c.before) << " then " << joined(c.args);
  }
}

// The wording when GC 13h changed too (no command line of the program does
// that, but the registers say what they say), with the machine named.
TEST(Hints, TheNoteNamesGc13hAndTheMachine) {
  RunSeen seen;
  seen.args = {"nonsense"};
  seen.status = harness::kExitParameterError;
  seen.run.monitor_type = 3;
  seen.gc12_before = 0x63, seen.gc13_before = 0x42;
  seen.gc12_after = 0x33, seen.gc13_after = 0x00;
  seen.vtu_prefix = "vtu --machine=/tmp/m";
  EXPECT_EQ(command_line_hints(seen).at(0),
            "the parameter error set Monitor Type 3 (Multi_Scan) and GC 13h 00h; it was 6 (Extended VESA) and GC 13h "
            "42h: vtu --machine=/tmp/m M6 restores it");
  seen.gc12_after = 0x63;
  EXPECT_EQ(command_line_hints(seen).at(0),
            "the parameter error set GC 13h 00h; it was 42h: vtu --machine=/tmp/m M6 restores it");
}

TEST(Hints, ModesWithoutTheLogKeyword) {
  int status = 0;
  RunSeen seen = seen_after({}, {"M5"}, &status, {"--modes=12h"});
  seen.modes_given = true;
  EXPECT_EQ(command_line_hints(seen),
            std::vector<std::string>{"--modes was not used: the log keyword tests its modes (vtu --modes=12h M5 log)"});
  seen = seen_after({}, {"M5", "log", "0"}, &status, {"--modes=12h"});
  seen.modes_given = true;
  EXPECT_EQ(command_line_hints(seen), std::vector<std::string>{});
  // Where the log keyword was given but something else went wrong, that is said instead.
  seen = seen_after({}, {"M5", "log", "0", "--snapshots=d"}, &status, {"--modes=12h"});
  seen.modes_given = true;
  EXPECT_EQ(
      command_line_hints(seen),
      (std::vector<std::string>{
          "host options go before the program's words: \"vtu --modes=12h --snapshots=d M5 log 0\"",
          "the program takes at most three words (4 given), so nothing was written; \"vtu /?\" lists the words"}));
}

TEST(Hints, NoneWhenTheProgramReadNothing) {
  // Without the controller the program reads no word but its help.
  for (const std::vector<std::string>& args : {std::vector<std::string>{"chartest"}, {"M5", "autotst"}}) {
    int status = 0;
    const RunSeen seen = seen_after({}, args, &status, {}, emu::Straps{.id = 0x00});
    ASSERT_EQ(status, harness::kExitNoController) << joined(args);
    EXPECT_EQ(command_line_hints(seen), std::vector<std::string>{}) << joined(args);
  }
  // A host failure may have come before the program ran at all.
  RunSeen failed;
  failed.args = {"M5", "autotst"};
  failed.status = 75;
  EXPECT_EQ(command_line_hints(failed), std::vector<std::string>{});
}

TEST(Hints, RestoringWords) {
  struct Case {
    uint8_t gc12, gc13;
    std::string command;
  };
  // clang-format off
  const Case cases[] = {
      {0x53, 0x02, "vtu M5"},          {0x13, 0x00, "vtu M1"},
      {0x63, 0x42, "vtu M6"},          {0x73, 0x5A, "vtu M7,1,2,2,1"},
      {0x70, 0x00, "vtu M7,0,0,0,0"},  {0x53, 0x5A, "vtu-pc set gc.12=53 gc.13=5A"},
      {0x73, 0x03, "vtu-pc set gc.12=73 gc.13=03"},  // 1024x768 choice 3 does not exist
      {0x03, 0x00, "vtu-pc set gc.12=03 gc.13=00"},  {0x93, 0x00, "vtu-pc set gc.12=93 gc.13=00"},
  };
  // clang-format on
  for (const Case& c : cases) EXPECT_EQ(restoring_command(RunSeen{}, c.gc12, c.gc13), c.command) << c.command;
}

}  // namespace
}  // namespace host
