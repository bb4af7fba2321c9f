// A value of 5,000 characters for every option, file name and word that a
// message can quote: the message shows it cut, with "...", and stays a line
// of a few hundred characters. Regression: "--machine=" and "--snapshots="
// of such a length gave lines of over 5,000 characters.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "host/outputs/animation.h"
#include "host/testing/test_run.h"

namespace host {
namespace {

using namespace testing;

TEST(LongValues, EveryQuotedValueIsCutInItsMessage) {
  const std::string v(5000, 'x');
  const std::string far = "/proc/" + v;  // a path that cannot be made
  struct Case {
    const char* program;
    std::string args;
    std::string env = "";
  };
  const Case cases[] = {
      {"vtu", "--machine=" + far + " --display=none M5"},
      {"vtu", "--display=none --snapshots=" + far + " M5"},
      {"vtu", "--display=none --trace=" + far + " M5"},
      {"vtu", "--display=none --record=" + far + " M5"},
      {"vtu", "--display=none --capture=" + far + ".webp M5"},
      {"vtu", "--display=none --keys=@" + far + " M5"},
      {"vtu", "--display=none --keys=" + v + " M5"},
      {"vtu", "--display=" + v + " M5"},
      {"vtu", "--graphics=" + v + " M5"},
      {"vtu", "--clock=" + v + " M5"},
      {"vtu", "--clock=virtual:" + v + " M5"},
      {"vtu", "--wait=" + v + " M5"},
      {"vtu", "--" + v + " M5"},
      {"vtu", "--display=none M5", "VTU_MACHINE=" + far},
      {"vtu", "--display=none M5", "HOME=" + far + " XDG_STATE_HOME="},
      {"vtu", "--display=none M5", "XDG_STATE_HOME=" + far},
      {"vtu-pc", "--machine=" + far + " set gc.13=5A"},
      {"vtu-pc", "--machine=" + far + " status"},
      {"vtu-pc", "--wait=" + v + " status"},
      {"vtu-pc", "set gc.13=" + v},
      {"vtu-pc", "set " + v + "=1"},
      {"vtu-pc", "set " + v},
      {"vtu-pc", "screenshot " + far + ".png"},
      {"vtu-pc", "screenshot " + v},
      {"vtu-pc", "report " + far},
      {"vtu-pc", "status --" + v},
      {"vtu-pc", v},
      {"vtu-pc", "--" + v},
  };
  for (const Case& c : cases) {
    // A build without libwebp refuses --capture before it looks at the file's name.
    if (c.args.find("--capture=") != std::string::npos && !AnimationEncoder::available()) continue;
    const std::string shown = std::string(c.program) + " " + c.args.substr(0, 40) + "... (" + c.env.substr(0, 20) + ")";
    SCOPED_TRACE(shown);
    TempDir t;
    const std::string machine = std::string(c.args).find("--machine") == std::string::npos &&
                                        c.env.find("MACHINE") == std::string::npos &&
                                        c.env.find("HOME") == std::string::npos
                                    ? machine_arg(t) + " "
                                    : "";
    const std::string env = c.env.empty() ? "" : "env " + c.env + " ";
    // A machine there for the commands that read it.
    if (!machine.empty()) {
      ASSERT_EQ(run(t, "vtu-pc", machine + "reset").status, 0);
    }
    const Result r = run(t, c.program, machine + c.args, env);
    EXPECT_NE(r.status, 0);
    EXPECT_FALSE(r.err.empty());
    std::istringstream lines(r.err);
    for (std::string line; std::getline(lines, line);) {
      if (line.starts_with("usage:") || line.starts_with(" ")) continue;  // the usage text after a refusal
      EXPECT_LE(line.size(), 600u) << line.substr(0, 300);
    }
    EXPECT_NE(r.err.find("xxx..."), std::string::npos) << r.err.substr(0, 300);
  }
}

}  // namespace
}  // namespace host
