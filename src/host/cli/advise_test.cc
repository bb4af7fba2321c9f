// `vtu-pc advise`: its answer holds when the program is then run with it.
#include "host/cli/advise.h"

#include <gtest/gtest.h>

#include "host/outputs/report.h"
#include "host/testing/test_png.h"
#include "host/testing/test_run.h"

namespace host {
namespace {

namespace fs = std::filesystem;
using namespace testing;

// The word after the command of the first line, "Recommended: vtu M2".
std::string recommended_option(const std::string& out) {
  if (!out.starts_with("Recommended: ")) return "";
  const std::string command = out.substr(0, out.find('\n'));
  // Taking the text after the last space skips options in the prefix: "Recommended: vtu
  // --machine=m M2" gives "M2".
  return command.substr(command.rfind(' ') + 1);
}

// One monitor and the answer expected for it. The strings are matched character for character
// against the output, so types holds all seven lines with their newlines, and never_shown keeps
// the order in which the modes are first offered.
struct Kind {
  const char* monitor;
  const char* option;       // what advise recommends for it on the default card
  const char* never_shown;  // its "No choice shows:" line
  const char* types;        // its line a Monitor Type, the trade-off behind the choice
};

// GoogleTest finds this by argument-dependent lookup and uses it to print the parameter; without
// it, the struct would be shown as raw bytes, which are pointers here.
void PrintTo(const Kind& k, std::ostream* os) { *os << k.monitor; }

class AdviseOnMonitor : public ::testing::TestWithParam<Kind> {};

// The recommended command line, run with autotest 0, shows not one picture
// out of range; and the machine advise looked at is left as it was.
TEST_P(AdviseOnMonitor, RecommendationSyncsInAutotest) {
  const Kind& k = GetParam();
  TempDir t;
  ASSERT_EQ(run(t, "vtu-pc", machine_arg(t) + " set monitor=" + k.monitor).status, 0);
  // Read after the set command, which is meant to change the machine, so that a difference found
  // below can come only from advise.
  const std::string state = read_file(t / "m" / "machine.txt"), vram = read_file(t / "m" / "vram.bin");
  const Result a = run(t, "vtu-pc", machine_arg(t) + " advise");
  ASSERT_EQ(a.status, 0) << a.err;
  EXPECT_EQ(read_file(t / "m" / "machine.txt"), state);
  EXPECT_EQ(read_file(t / "m" / "vram.bin"), vram);
  const std::string option = recommended_option(a.out);
  EXPECT_EQ(option, k.option) << a.out;
  // The answer first, the monitor, then a line a type: about a screenful.
  EXPECT_TRUE(
      a.out.starts_with("Recommended: vtu --machine=" + (t / "m").string() + " " + option + "\n  Monitor Type "))
      << a.out;
  EXPECT_NE(a.out.find(std::string("\nMonitor on the cable: ") + k.monitor + " ("), std::string::npos) << a.out;
  // The blank line, the seven type lines and the closing line are matched as one piece, so an
  // extra, missing or reordered line between them fails too.
  EXPECT_NE(a.out.find(std::string("\n\n") + k.types + "No choice shows: " + k.never_shown + "\n"), std::string::npos)
      << a.out;
  EXPECT_TRUE(
      a.out.ends_with("\nEvery mode of every choice: vtu-pc --machine=" + (t / "m").string() + " advise --verbose\n"))
      << a.out;
  // These answers have 13 lines: two for the recommendation, one for the monitor, a blank, seven
  // types and two at the end. The limit leaves room for growth.
  int lines = 0;
  for (char c : a.out) lines += c == '\n';
  EXPECT_LE(lines, 24) << a.out;
  // Without an option word, the run below would not test the recommendation, so the test stops
  // here.
  ASSERT_FALSE(option.empty());

  // The option goes in just as advise printed it, so the advice is tested through the command line
  // a user would type. The run is a separate one on the kept machine, not on the scratch copy.
  const Result r = run(t, "vtu", machine_arg(t) + " --clock=virtual --snapshots=shots " + option + " autotest 0");
  ASSERT_EQ(r.status, 0) << r.err;
  const std::vector<fs::path> pictures = numbered_pictures(t / "shots");
  // With no pictures the loop below would pass without checking anything.
  ASSERT_GT(pictures.size(), 20u);
  for (const fs::path& p : pictures) {
    // Each picture carries the monitor's verdict as a text entry. at() throws when the entry is
    // absent, which fails the test as well.
    const auto d = testing::decode(read_file(p));
    EXPECT_EQ(d.texts.at("Monitor"), std::string(k.monitor) + ": in range") << p;
  }
}

// The rows cover each way a recommendation is reached. For VGA only M1 is wholly in range, so its
// 4 modes beat lists of 15 that are not. For Multifrequency, M7,1,2,1,0 wins by length, 15 modes
// against 13. For VESA, M5 also has 15 in range and comes earlier, so M7,1,2,2,0 can win only by a
// higher refresh score. For 8514, 104h is out of range under M4 but shown under M2, so it is not
// among the modes no choice shows.
INSTANTIATE_TEST_SUITE_P(
    EveryKind, AdviseOnMonitor,
    ::testing::Values(
        Kind{"VGA", "M1", "104h 105h 116h 117h 102h 103h 113h 114h 115h 106h 107h",
             "M1: 4 modes, all in range  <- recommended\n"
             "M2: 8 modes, 4 in range, 104h 105h 116h 117h out of range\n"
             "M3: 13 modes, 4 in range (101h 110h 111h 112h), 9 out of range\n"
             "M4: 13 modes, 4 in range (101h 110h 111h 112h), 9 out of range\n"
             "M5: 15 modes, 4 in range (101h 110h 111h 112h), 11 out of range\n"
             "M6: 15 modes, 4 in range (101h 110h 111h 112h), 11 out of range\n"
             "M7,0,2,2,1: 15 modes, 4 in range (101h 110h 111h 112h), 11 out of range (best of 36 Advanced lists)\n"},
        // Multi_Scan's own type offers 115h, whose set misses its label.
        Kind{"8514", "M2", "115h 106h 107h",
             "M1: 4 modes, all in range\n"
             "M2: 8 modes, all in range  <- recommended\n"
             "M3: 13 modes, 12 in range, 115h out of range\n"
             "M4: 13 modes, 10 in range, 104h 105h 115h out of range\n"
             "M5: 15 modes, 10 in range, 104h 105h 106h 107h 115h out of range\n"
             "M6: 15 modes, 10 in range, 104h 105h 106h 107h 115h out of range\n"
             "M7,0,0,0,1: 15 modes, 12 in range, 106h 107h 115h out of range (best of 36 Advanced lists)\n"},
        Kind{"Multi_Scan", "M2", "115h 106h 107h",
             "M1: 4 modes, all in range\n"
             "M2: 8 modes, all in range  <- recommended\n"
             "M3: 13 modes, 12 in range, 115h out of range\n"
             "M4: 13 modes, 10 in range, 104h 105h 115h out of range\n"
             "M5: 15 modes, 10 in range, 104h 105h 106h 107h 115h out of range\n"
             "M6: 15 modes, 10 in range, 104h 105h 106h 107h 115h out of range\n"
             "M7,0,0,0,1: 15 modes, 12 in range, 106h 107h 115h out of range (best of 36 Advanced lists)\n"},
        Kind{"Multifrequency", "M7,1,2,1,0", "none",
             "M1: 4 modes, all in range\n"
             "M2: 8 modes, all in range\n"
             "M3: 13 modes, all in range\n"
             "M4: 13 modes, all in range\n"
             "M5: 15 modes, 13 in range, 104h 105h out of range\n"
             "M6: 15 modes, 11 in range, 104h 105h 106h 107h out of range\n"
             "M7,1,2,1,0: 15 modes, all in range (best of 36 Advanced lists)  <- recommended\n"},
        Kind{"VESA", "M7,1,2,2,0", "none",
             "M1: 4 modes, all in range\n"
             "M2: 8 modes, all in range\n"
             "M3: 13 modes, all in range\n"
             "M4: 13 modes, all in range\n"
             "M5: 15 modes, all in range\n"
             "M6: 15 modes, 13 in range, 106h 107h out of range\n"
             "M7,1,2,2,0: 15 modes, all in range (best of 36 Advanced lists)  <- recommended\n"},
        Kind{"Extended_VESA", "M7,1,2,2,1", "none",
             "M1: 4 modes, all in range\n"
             "M2: 8 modes, all in range\n"
             "M3: 13 modes, all in range\n"
             "M4: 13 modes, all in range\n"
             "M5: 15 modes, all in range\n"
             "M6: 15 modes, all in range\n"
             "M7,1,2,2,1: 15 modes, all in range (best of 36 Advanced lists)  <- recommended\n"},
        Kind{"multisync", "M7,1,2,2,1", "none",
             "M1: 4 modes, all in range\n"
             "M2: 8 modes, all in range\n"
             "M3: 13 modes, all in range\n"
             "M4: 13 modes, all in range\n"
             "M5: 15 modes, all in range\n"
             "M6: 15 modes, all in range\n"
             "M7,1,2,2,1: 15 modes, all in range (best of 36 Advanced lists)  <- recommended\n"}),
    [](const ::testing::TestParamInfo<Kind>& info) { return "monitor_" + std::string(info.param.monitor); });

// The table: every choice with what it offers on this card, as text and JSON.
TEST(Advise, TableAndJson) {
  TempDir t;
  ASSERT_EQ(run(t, "vtu-pc", machine_arg(t) + " set monitor=VESA memory=1").status, 0);
  const Result a = run(t, "vtu-pc", machine_arg(t) + " advise --verbose");
  ASSERT_EQ(a.status, 0) << a.err;
  // The short answer first, then the table.
  const Result brief = run(t, "vtu-pc", machine_arg(t) + " advise");
  ASSERT_EQ(brief.status, 0) << brief.err;
  EXPECT_TRUE(a.out.starts_with(brief.out)) << a.out;
  EXPECT_NE(brief.out.find("\nMonitor on the cable: VESA (H 30.5-59.6 kHz, V 50-90 Hz, interlace)\n"),
            std::string::npos)
      << brief.out;
  // The table pads its rates, as in "31.47 kHz  59.94 Hz", while the monitor line has a comma
  // after kHz. Two blanks after kHz therefore mean that table rows have slipped in.
  EXPECT_EQ(brief.out.find("kHz  "), std::string::npos) << "no table in the short answer";
  // 1M: 107h and the 2M modes are not offered at all.
  EXPECT_EQ(a.out.find("107h"), std::string::npos);
  // The 13 blanks before the verdict are the empty interlace column of 11 and the two separators,
  // so this also pins the column layout.
  EXPECT_NE(a.out.find("\nM1           1 VGA (GC 13h = 00h)\n  101h  640x480   256     31.47 kHz  59.94 Hz"
                       "             in range\n"),
            std::string::npos)
      << a.out;
  // The four values pick one name from each row of kFieldNames: 0 is 640x480 60 Hz, 1 is 800x600
  // 60 Hz, 2 is 1024x768 72 Hz and 1 is 1280x1024 60 Hz.
  EXPECT_NE(a.out.find("\nM7,0,1,2,1   7 Advanced: 640x480 60 Hz, 800x600 60 Hz, 1024x768 72 Hz, 1280x1024 60 Hz "
                       "(GC 13h = 46h)\n"),
            std::string::npos);
  int choices = 0;
  // Each choice in the table starts with M after a blank line, which gives 6 + 36. The extra one
  // is the M1 line of the short answer, which follows a blank line too; the other type lines
  // follow directly and do not match.
  for (size_t at = a.out.find("\n\nM"); at != std::string::npos; at = a.out.find("\n\nM", at + 1)) ++choices;
  EXPECT_EQ(choices, 6 + 36 + 1) << "the table's choices, after the lines a type";

  const Result j = run(t, "vtu-pc", machine_arg(t) + " advise --json");
  ASSERT_EQ(j.status, 0) << j.err;
  // The script reads this file and asserts that there are 42 choices, the first seven in order,
  // that the recommended one is wholly in range, that just one type is marked as recommended, and
  // that each type's modes are the sum of those in and out of range.
  test_support::write_file(t / "advice.json", j.out);
  // The same answer in both, checked by a JSON parser.
  const std::string check =
      "/usr/bin/python3 -c 'import json,sys; d=json.load(open(sys.argv[1])); "
      "c=d[\"choices\"]; assert len(c)==42, len(c); "
      "assert [x[\"option\"] for x in c][:7]==[\"M1\",\"M2\",\"M3\",\"M4\",\"M5\",\"M6\",\"M7,0,0,0,0\"]; "
      "r=[x for x in c if x[\"option\"]==d[\"recommended\"][\"option\"]][0]; "
      "assert r[\"all_in_range\"] and all(m[\"in_range\"] for m in r[\"modes\"]); "
      "t=d[\"types\"]; assert [x[\"type\"] for x in t]==[1,2,3,4,5,6,7], t; "
      "assert [x[\"option\"] for x in t if x[\"recommended\"]]==[d[\"recommended\"][\"option\"]]; "
      "assert all(x[\"modes\"]==x[\"in_range\"]+len(x[\"out_of_range\"]) for x in t); "
      "print(d[\"recommended\"][\"option\"], d[\"monitor\"][\"name\"], len(d[\"never_in_range\"]))' " +
      shell_quote((t / "advice.json").string()) + " > " + shell_quote((t / "py.txt").string()) + " 2>&1";
  // A failed assert gives a nonzero status, and its message lands in py.txt because standard error
  // is redirected there, so the failure text shows which one it was.
  EXPECT_EQ(std::system(check.c_str()), 0) << read_file(t / "py.txt");
  // The option comes from the JSON on one side and from the text on the other, so the two forms
  // must agree. The 0 is the length of never_in_range.
  EXPECT_EQ(read_file(t / "py.txt"), recommended_option(a.out) + " VESA 0\n");

  const Result bad = run(t, "vtu-pc", machine_arg(t) + " advise --yaml");
  // 64 is EXIT_USAGE: the unknown word is refused instead of being ignored.
  EXPECT_EQ(bad.status, 64);
  EXPECT_TRUE(bad.err.starts_with("vtu-pc: advise takes only --verbose and --json")) << bad.err;

  // A machine whose controller does not answer has nothing to advise.
  ASSERT_EQ(run(t, "vtu-pc", machine_arg(t) + " set id=40").status, 0);
  const Result absent = run(t, "vtu-pc", machine_arg(t) + " advise");
  // The refusal has a status of its own and goes to standard error alone, so a script reading the
  // output gets nothing that it could take for a recommendation.
  EXPECT_EQ(absent.status, 3);
  EXPECT_EQ(absent.err, "vtu-pc: advise: the program finds no Q5820 on this machine (strap id=40)\n");
  EXPECT_EQ(absent.out, "");
}

}  // namespace
}  // namespace host
