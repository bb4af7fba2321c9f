// A real monitor on the emulated cable, through the built executables: its
// EDID read from a file or from the host's outputs (a folder laid out as
// /sys/class/drm is), kept in the machine directory, shown by status and
// the pictures, and judging every mode of an automatic run.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "base/text.h"
#include "host/testing/test_png.h"
#include "host/testing/test_run.h"

namespace host {
namespace {

using namespace testing;
namespace fs = std::filesystem;

const fs::path kEdids = fs::path(VTU_SOURCE_DIR) / "tests" / "edid";
// A narrow monitor: 28-49 kHz, 57-63 Hz, up to 90 MHz.
const fs::path kNarrow = kEdids / "009-SNY-2150.bin";
// A wide one: 30-70 kHz, 50-160 Hz, up to 110 MHz.
const fs::path kWide = kEdids / "023-EMI-0309.bin";
const char* const kNarrowLabel = "SDM-S51R (H 28-49 kHz, V 57-63 Hz, up to 90 MHz)";
const char* const kWideLabel = "eView 17f2 (H 30-70 kHz, V 50-160 Hz, up to 110 MHz)";

std::string hex_of(const std::string& bytes, int per_line, const std::string& before, const std::string& between) {
  std::string s;
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (i % per_line == 0)
      s += (i ? "\n" : "") + before;
    else
      s += between;
    s += base::hex(static_cast<uint8_t>(bytes[i]), 2);
  }
  return s + "\n";
}

// An output of the host as the kernel lists it.
void add_output(const TempDir& t, const std::string& folder, const std::string& status, const std::string& edid) {
  test_support::write_file(t / "drm" / folder / "status", status + "\n");
  test_support::write_file(t / "drm" / folder / "edid", edid);
}

std::string with_outputs(const TempDir& t) {
  (void)t;
  return "VTU_TEST_DRM_DIR=drm ";  // the runs start in t
}

// What `vtu-pc set monitor=edid:...` refuses: the status, the message, and
// a machine left byte for byte as it was.
struct BadSource {
  const char* name;
  const char* source;
  int status;
  const char* message;
};

void PrintTo(const BadSource& c, std::ostream* os) { *os << c.name; }

class BadEdids : public ::testing::TestWithParam<BadSource> {};

TEST_P(BadEdids, AreRefusedWithTheirFaultAndChangeNothing) {
  const BadSource& c = GetParam();
  TempDir t;
  const std::string good = read_file(kNarrow);
  std::string s = good;
  test_support::write_file(t / "short.bin", good.substr(0, 100));
  s[0] = 0x01;
  test_support::write_file(t / "header.bin", s);
  s = good;
  s[127] = static_cast<char>(s[127] ^ 1);
  test_support::write_file(t / "sum.bin", s);
  s = good;
  s[126] = 1;  // one extension block said to follow, its checksum kept right
  s[127] = static_cast<char>(s[127] - 1);
  test_support::write_file(t / "ext.bin", s);
  test_support::write_file(t / "sum.txt", hex_of(read_file(t / "sum.bin"), 16, "", " "));
  test_support::write_file(t / "word.txt", "00 ff ff ff zz ff ff 00\n");
  test_support::write_file(t / "prose.txt", "my monitor\n");
  test_support::write_file(t / "empty.bin", "");
  fs::create_directories(t / "folder");
  add_output(t, "card0-VGA-1", "disconnected", "");
  add_output(t, "card0-DVI-I-1", "connected", "");
  add_output(t, "card1-VGA-2", "connected", good.substr(0, 127));

  ASSERT_EQ(run(t, "vtu-pc", machine_arg(t) + " set monitor=VESA").status, 0);
  const std::string before = read_file(t / "m" / "machine.txt");
  Result r = run(t, "vtu-pc", machine_arg(t) + " set memory=1 monitor=edid:" + c.source + " gc.13=46", with_outputs(t));
  EXPECT_EQ(r.status, c.status) << r.err;
  EXPECT_EQ(r.err, "vtu-pc: " + std::string(c.message) + "; nothing changed\n");
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(read_file(t / "m" / "machine.txt"), before);
}

INSTANTIATE_TEST_SUITE_P(
    EdidEndToEnd, BadEdids,
    ::testing::Values(
        BadSource{"short", "short.bin", 65,
                  "short.bin is 100 bytes long; an EDID is 128 bytes, or a multiple of 128 with extension blocks"},
        BadSource{"header", "header.bin", 65, "header.bin does not begin with the EDID header 00 FF FF FF FF FF FF 00"},
        BadSource{"checksum", "sum.bin", 65, "sum.bin has a bad checksum in block 0: its bytes add up to FFh, not 00h"},
        BadSource{"extension_missing", "ext.bin", 65, "ext.bin announces 1 extension block but holds 0"},
        BadSource{"hex_checksum", "sum.txt", 65,
                  "sum.txt has a bad checksum in block 0: its bytes add up to FFh, not 00h"},
        BadSource{"hex_with_a_word", "word.txt", 65, "word.txt is not hex: line 1 has \"zz\""},
        BadSource{"prose", "prose.txt", 65, "prose.txt is not hex: line 1 has \"my\""},
        BadSource{"empty", "empty.bin", 65,
                  "empty.bin is empty; an EDID is 128 bytes, or a multiple of 128 with extension blocks"},
        BadSource{"missing", "nope.bin", 66, "cannot read nope.bin: No such file or directory"},
        BadSource{"folder", "folder", 66, "cannot read folder: Is a directory"},
        BadSource{"nothing", "", 64,
                  "monitor=edid: needs a file, auto, or an output's name (vtu-pc monitors lists them)"},
        BadSource{"output_disconnected", "VGA-1", 66, "output VGA-1 is not connected"},
        BadSource{"output_without_edid", "dvi-i-1", 66,
                  "output DVI-I-1 gives no EDID (the monitor or its cable does not tell)"},
        BadSource{"output_bad_edid", "card1-VGA-2", 65,
                  "output VGA-2 has a bad EDID: "
                  "drm/card1-VGA-2/edid is 127 bytes long; an EDID is 128 bytes, or a multiple of 128 with extension "
                  "blocks"},
        BadSource{"auto_none", "auto", 66,
                  "monitor=edid:auto: no connected output gives an EDID (in drm); "
                  "vtu-pc monitors shows what there is"}),
    [](const ::testing::TestParamInfo<BadSource>& info) { return std::string(info.param.name); });

// The monitor as the machine keeps it: from a binary block, edid-decode's
// hex, xrandr's hex or the one connected output; the copy in machine.txt
// is the monitor from then on, whatever is plugged in.
TEST(EdidEndToEnd, EveryFormAndSourceGivesTheSameMonitorKeptInTheMachine) {
  TempDir t;
  const std::string bytes = read_file(kNarrow);
  test_support::write_file(t / "decoded.txt", "edid-decode (hex):\n\n" + hex_of(bytes, 16, "", " ") +
                                                  "\n----------------\n\nBlock 0, Base EDID:\n  Made in: 2002\n");
  test_support::write_file(t / "xrandr.txt", "\tEDID: \n" + hex_of(std::string(bytes), 16, "\t\t", ""));
  add_output(t, "card0-VGA-1", "connected", bytes);
  add_output(t, "card0-HDMI-A-1", "disconnected", "");
  const std::string expected = "monitor_edid=" + hex_of(bytes, 1024, "", "");
  for (const std::string& source : {kNarrow.string(), std::string("decoded.txt"), std::string("xrandr.txt"),
                                    std::string("auto"), std::string("VGA-1"), std::string("card0-vga-1")}) {
    SCOPED_TRACE(source);
    TempDir m;
    const std::string machine = test_support::shell_quote("--machine=" + (m / "m").string());
    Result r = run(t, "vtu-pc", machine + " set monitor=edid:" + source, with_outputs(t));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "Monitor on the cable: " + std::string(kNarrowLabel) +
                         "\nIts ranges leave out timings it lists itself: 720x400@70 (V 70.1 Hz above 63 Hz); it is "
                         "judged by its ranges\n");
    EXPECT_NE(read_file(m / "m" / "machine.txt").find("\n" + expected), std::string::npos);
    // Unplugged, the machine still has it.
    Result s = run(t, "vtu-pc", machine + " status");
    ASSERT_EQ(s.status, 0) << s.err;
    EXPECT_NE(s.out.find(" monitor=edid (SDM-S51R)\n"), std::string::npos) << s.out;
    EXPECT_NE(s.out.find("Monitor      SDM-S51R (H 28-49 kHz, V 57-63 Hz, up to 90 MHz): Out of range  H 31.5 kHz  "
                         "V 70 Hz (V 70.1 Hz above 63 Hz)\n"),
              std::string::npos)
        << s.out;
  }
}

TEST(EdidEndToEnd, AutoWithTwoMonitorsListsThemAndAnOutputChooses) {
  TempDir t;
  add_output(t, "card0-VGA-1", "connected", read_file(kNarrow));
  add_output(t, "card0-DVI-I-1", "connected", read_file(kWide));
  Result r = run(t, "vtu-pc", machine_arg(t) + " set monitor=edid:auto", with_outputs(t));
  EXPECT_EQ(r.status, 64);
  EXPECT_EQ(r.err,
            "vtu-pc: monitor=edid:auto: 2 connected outputs give an EDID: DVI-I-1 (eView 17f2) VGA-1 "
            "(SDM-S51R); choose one with monitor=edid:DVI-I-1; nothing changed\n");
  EXPECT_FALSE(fs::exists(t / "m" / "machine.txt"));
  r = run(t, "vtu-pc", machine_arg(t) + " set monitor=edid:DVI-I-1", with_outputs(t));
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "Monitor on the cable: " + std::string(kWideLabel) + "\n");

  // `monitors` lists them all, the slip of the narrow one's own list too.
  add_output(t, "card0-HDMI-A-1", "disconnected", "");
  r = run(t, "vtu-pc", "monitors", with_outputs(t));
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, std::string("Outputs in drm:\n") + "  DVI-I-1    " + kWideLabel +
                       "\n"
                       "  HDMI-A-1   is not connected\n"
                       "  VGA-1      " +
                       kNarrowLabel +
                       "\n"
                       "             its ranges leave out timings it lists itself: 720x400@70 (V 70.1 Hz above 63 Hz); "
                       "it is judged by its ranges\n"
                       "Put one on the machine's cable: vtu-pc set monitor=edid:DVI-I-1\n");
  r = run(t, "vtu-pc", "monitors --json", with_outputs(t));
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("{\"name\":\"HDMI-A-1\",\"connected\":false,\"monitor\":null,\"problem\":\"is not connected\"}"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("\"outside_ranges\":[{\"timing\":\"720x400@70\",\"why\":\"V 70.1 Hz above 63 Hz\"}]"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("\"limits\":{\"min_horizontal_khz\":28,\"max_horizontal_khz\":49,\"min_vertical_hz\":57,"
                       "\"max_vertical_hz\":63,\"max_pixel_clock_mhz\":90}"),
            std::string::npos)
      << r.out;
}

// A kind of monitor takes the real one's place; a damaged copy of the EDID
// is an error that names its line and leaves the machine's file alone.
TEST(EdidEndToEnd, TheCopyInTheMachineIsReplacedByAKindAndADamagedOneIsAnError) {
  TempDir t;
  ASSERT_EQ(run(t, "vtu-pc", machine_arg(t) + " set monitor=edid:" + kWide.string()).status, 0);
  ASSERT_EQ(run(t, "vtu-pc", machine_arg(t) + " set monitor=VGA").status, 0);
  std::string state = read_file(t / "m" / "machine.txt");
  EXPECT_EQ(state.find("monitor_edid="), std::string::npos);
  EXPECT_NE(state.find("\nmonitor=VGA\n"), std::string::npos);

  ASSERT_EQ(run(t, "vtu-pc", machine_arg(t) + " set monitor=edid:" + kWide.string()).status, 0);
  state = read_file(t / "m" / "machine.txt");
  const size_t at = state.find("monitor_edid=00FFFFFFFFFFFF00");
  ASSERT_NE(at, std::string::npos);
  const int line = static_cast<int>(std::count(state.begin(), state.begin() + static_cast<long>(at), '\n')) + 1;
  for (const auto& [damage, why] : std::vector<std::pair<std::string, std::string>>{
           {"0", "has a bad checksum in block 0: its bytes add up to "},
           {"", "is empty; an EDID is 128 bytes, or a multiple of 128 with extension blocks)"}}) {
    std::string damaged = state;
    const size_t value = at + 13;
    if (damage.empty())
      damaged.erase(value, damaged.find('\n', value) - value);
    else
      damaged[value + 40] = damaged[value + 40] == '0' ? '1' : '0';
    test_support::write_file(t / "m" / "machine.txt", damaged);
    for (const char* program : {"vtu-pc", "vtu"}) {
      SCOPED_TRACE(program);
      Result r = run(t, program, machine_arg(t) + (std::string(program) == "vtu" ? " --display=none M5" : " status"));
      EXPECT_EQ(r.status, 65) << r.err;
      EXPECT_NE(r.err.find("machine.txt: line " + std::to_string(line) + ": bad value "), std::string::npos) << r.err;
      EXPECT_NE(r.err.find(" for monitor_edid: expected an EDID in hex (the text " + why), std::string::npos) << r.err;
      EXPECT_EQ(read_file(t / "m" / "machine.txt"), damaged);
    }
  }
}

struct Shot {
  std::string timing, monitor;
};

// Every picture of an automatic run on the monitor of `edid`, by mode.
std::map<std::string, Shot> autotest_on(const TempDir& t, const std::string& option, const fs::path& edid) {
  std::map<std::string, Shot> shots;
  Result set = run(t, "vtu-pc", machine_arg(t) + " set monitor=edid:" + test_support::shell_quote(edid.string()));
  EXPECT_EQ(set.status, 0) << set.err;
  Result r =
      run(t, "vtu", machine_arg(t) + " --display=none --clock=virtual --snapshots=shots " + option + " autotest 0");
  EXPECT_EQ(r.status, 0) << r.err;
  for (const auto& e : fs::directory_iterator(t / "shots")) {
    if (e.path().extension() != ".png") continue;
    Decoded d = decode(read_file(e.path()));
    EXPECT_TRUE(d.ok) << e.path();
    shots[d.texts["Mode"]] = {d.texts["Timing"], d.texts["Monitor"]};
  }
  return shots;
}

// Each mode of the Advanced run with 640x480 at 72 Hz, 800x600 at 72 Hz,
// 1024x768 at 72 Hz and 1280x1024 at 60 Hz, its signal as the pictures
// give it, and the verdict of each monitor worked out from its ranges:
//   narrow: 28-49 kHz, 57-63 Hz, up to 90 MHz (the limits, whole kHz and
//           Hz, are met by what rounds to them)
//   wide:   30-70 kHz, 50-160 Hz, up to 110 MHz
struct Verdicts {
  const char* mode;
  const char* timing;
  const char* narrow;  // "" in range, else the limit missed
  const char* wide;
};

// clang-format off
constexpr Verdicts kAdvancedRun[] = {
  // The text and CGA/EGA modes run at 70 Hz: above 63 Hz.
  {"00h", "360x400, 31.47 kHz, 70.09 Hz, 28.322 MHz", "V 70.1 Hz above 63 Hz", ""},
  {"01h", "360x400, 31.47 kHz, 70.09 Hz, 28.322 MHz", "V 70.1 Hz above 63 Hz", ""},
  {"02h", "720x400, 31.47 kHz, 70.09 Hz, 28.322 MHz", "V 70.1 Hz above 63 Hz", ""},
  {"03h", "720x400, 31.47 kHz, 70.09 Hz, 28.322 MHz", "V 70.1 Hz above 63 Hz", ""},
  {"04h", "320x200, 31.47 kHz, 70.09 Hz, 25.175 MHz", "V 70.1 Hz above 63 Hz", ""},
  {"05h", "320x200, 31.47 kHz, 70.09 Hz, 25.175 MHz", "V 70.1 Hz above 63 Hz", ""},
  {"06h", "640x200, 31.47 kHz, 70.09 Hz, 25.175 MHz", "V 70.1 Hz above 63 Hz", ""},
  {"07h", "720x400, 31.47 kHz, 70.09 Hz, 28.322 MHz", "V 70.1 Hz above 63 Hz", ""},
  {"0Dh", "320x200, 31.47 kHz, 70.09 Hz, 25.175 MHz", "V 70.1 Hz above 63 Hz", ""},
  {"0Eh", "640x200, 31.47 kHz, 70.09 Hz, 25.175 MHz", "V 70.1 Hz above 63 Hz", ""},
  {"0Fh", "640x350, 31.47 kHz, 70.09 Hz, 25.175 MHz", "V 70.1 Hz above 63 Hz", ""},
  {"10h", "640x350, 31.47 kHz, 70.09 Hz, 25.175 MHz", "V 70.1 Hz above 63 Hz", ""},
  // 640x480 of the VGA at 60 Hz: the narrow monitor's only modes.
  {"11h", "640x480, 31.47 kHz, 59.94 Hz, 25.175 MHz", "", ""},
  {"12h", "640x480, 31.47 kHz, 59.94 Hz, 25.175 MHz", "", ""},
  {"13h", "320x200, 31.47 kHz, 70.09 Hz, 25.175 MHz", "V 70.1 Hz above 63 Hz", ""},
  {"50h", "1056x400, 31.45 kHz, 70.04 Hz, 40.000 MHz", "V 70.0 Hz above 63 Hz", ""},
  {"51h", "1056x350, 31.45 kHz, 70.04 Hz, 40.000 MHz", "V 70.0 Hz above 63 Hz", ""},
  {"52h", "1056x400, 31.45 kHz, 70.04 Hz, 40.000 MHz", "V 70.0 Hz above 63 Hz", ""},
  {"101h", "640x480, 37.86 kHz, 71.44 Hz, 31.500 MHz", "V 71.4 Hz above 63 Hz", ""},
  {"102h", "800x600, 48.08 kHz, 72.19 Hz, 50.000 MHz", "V 72.2 Hz above 63 Hz", ""},
  {"103h", "800x600, 48.08 kHz, 72.19 Hz, 50.000 MHz", "V 72.2 Hz above 63 Hz", ""},
  // 56.8 kHz is past 49 kHz before 70 Hz is looked at.
  {"104h", "1024x768, 56.82 kHz, 70.23 Hz, 80.000 MHz", "H 56.8 kHz above 49 kHz", ""},
  {"105h", "1024x768, 56.82 kHz, 70.23 Hz, 80.000 MHz", "H 56.8 kHz above 49 kHz", ""},
  // 109.2 MHz is within the wide one's 110 MHz.
  {"106h", "1280x1024, 63.79 kHz, 59.56 Hz, 109.200 MHz", "H 63.8 kHz above 49 kHz", ""},
  {"107h", "1280x1024, 65.62 kHz, 60.37 Hz, 109.200 MHz", "H 65.6 kHz above 49 kHz", ""},
  {"110h", "640x480, 38.51 kHz, 72.11 Hz, 65.000 MHz", "V 72.1 Hz above 63 Hz", ""},
  {"111h", "640x480, 38.51 kHz, 72.11 Hz, 65.000 MHz", "V 72.1 Hz above 63 Hz", ""},
  {"112h", "640x480, 37.99 kHz, 70.88 Hz, 93.000 MHz", "V 70.9 Hz above 63 Hz", ""},
  {"113h", "800x600, 45.41 kHz, 73.84 Hz, 93.000 MHz", "V 73.8 Hz above 63 Hz", ""},
  {"114h", "800x600, 45.41 kHz, 73.84 Hz, 93.000 MHz", "V 73.8 Hz above 63 Hz", ""},
  // Three bytes a pixel at 800x600 need 130 MHz: past both clocks.
  {"115h", "800x600, 37.62 kHz, 59.33 Hz, 130.000 MHz", "pixel clock 130.00 MHz above 90 MHz",
           "pixel clock 130.00 MHz above 110 MHz"},
  // Interlaced: the field rate counts.
  {"116h", "1024x768, 36.67 kHz, 88.58 Hz interlaced, 93.000 MHz", "V 88.6 Hz above 63 Hz", ""},
  {"117h", "1024x768, 36.67 kHz, 88.58 Hz interlaced, 93.000 MHz", "V 88.6 Hz above 63 Hz", ""},
};
// clang-format on

std::string expected_verdict(const char* label, const Verdicts& v, const char* why) {
  if (!*why) return std::string(label) + ": in range";
  // The notice rounds the rates as the monitor's display does.
  double khz = 0, hz = 0;
  std::sscanf(std::strchr(v.timing, ',') + 2, "%lf kHz, %lf Hz", &khz, &hz);
  return std::string(label) + ": " + base::formatted("Out of range  H %.1f kHz  V %.0f Hz", khz, hz) + " (" + why + ")";
}

TEST(EdidEndToEnd, EveryModeOfTheAdvancedRunOnANarrowAndAWideMonitor) {
  TempDir narrow_dir, wide_dir;
  std::map<std::string, Shot> narrow = autotest_on(narrow_dir, "M7,1,2,2,1", kNarrow);
  std::map<std::string, Shot> wide = autotest_on(wide_dir, "M7,1,2,2,1", kWide);
  ASSERT_EQ(narrow.size(), std::size(kAdvancedRun));
  ASSERT_EQ(wide.size(), std::size(kAdvancedRun));
  for (const Verdicts& v : kAdvancedRun) {
    SCOPED_TRACE(v.mode);
    EXPECT_EQ(narrow[v.mode].timing, v.timing);
    EXPECT_EQ(wide[v.mode].timing, v.timing);
    EXPECT_EQ(narrow[v.mode].monitor, expected_verdict(kNarrowLabel, v, v.narrow));
    EXPECT_EQ(wide[v.mode].monitor, expected_verdict(kWideLabel, v, v.wide));
  }
  // The report page of the pictures names the monitor with its ranges.
  EXPECT_NE(read_file(narrow_dir / "shots" / "index.html").find(kNarrowLabel), std::string::npos);
}

// One Modeline of `vtu-pc modeline`, read back.
struct Line {
  std::string name;
  double clock = 0, khz = 0, hz = 0;
  int h[4] = {}, v[4] = {};
  bool interlaced = false;
  bool invalid = false;  // said to be no valid Modeline
};

std::map<std::string, Line> modelines(const TempDir& t, const std::string& args = "") {
  Result r = run(t, "vtu-pc", machine_arg(t) + " modeline" + args);
  EXPECT_EQ(r.status, 0) << r.err;
  std::map<std::string, Line> lines;
  size_t at = 0;
  while ((at = r.out.find("Modeline \"", at)) != std::string::npos) {
    const std::string text = r.out.substr(at, r.out.find('\n', at) - at);
    at += text.size();
    Line l;
    char name[64] = {};
    EXPECT_EQ(std::sscanf(text.c_str(), "Modeline \"%63[^\"]\" %lf %d %d %d %d %d %d %d %d", name, &l.clock, &l.h[0],
                          &l.h[1], &l.h[2], &l.h[3], &l.v[0], &l.v[1], &l.v[2], &l.v[3]),
              10)
        << text;
    l.name = name;
    const size_t hash = text.find("  # ");
    EXPECT_NE(hash, std::string::npos) << text;
    std::sscanf(text.c_str() + hash + 4, "%lf kHz, %lf Hz", &l.khz, &l.hz);
    l.interlaced = text.find(" Interlace  #") != std::string::npos;
    l.invalid = text.find("; not a valid Modeline: ") != std::string::npos;
    lines[l.name.substr(l.name.find('_') + 1)] = l;
  }
  return lines;
}

// What `vtu-pc modeline` prints for the machine's Monitor Type and GC 13h is
// what the pictures of the program's own run of those modes report: the
// loader has timed the card alike, and the clock over the totals gives the
// pictures' rates.
TEST(EdidEndToEnd, ModelinesAreTheSignalsThePicturesOfTheRunReport) {
  for (const char* option : {"M7,1,2,2,1", "M7,0,0,0,0"}) {
    SCOPED_TRACE(option);
    TempDir t;
    std::map<std::string, Shot> shots = autotest_on(t, option, kWide);
    std::map<std::string, Line> lines = modelines(t);
    ASSERT_EQ(lines.size(), 15u);  // every extended mode: 101h-107h, 110h-117h
    for (const auto& [mode, l] : lines) {
      SCOPED_TRACE(mode);
      ASSERT_TRUE(shots.count(mode));
      int width = 0, height = 0;
      std::sscanf(shots[mode].timing.c_str(), "%dx%d", &width, &height);
      EXPECT_EQ(l.name, std::to_string(width) + "x" + std::to_string(height) + "_" + mode);
      EXPECT_EQ(shots[mode].timing, std::to_string(width) + "x" + std::to_string(height) +
                                        base::formatted(", %.2f kHz", l.khz) + base::formatted(", %.2f Hz", l.hz) +
                                        (l.interlaced ? " interlaced" : "") + base::formatted(", %.3f MHz", l.clock));
      // A line lasts h_total dot clocks; a frame v_total lines, both fields
      // of an interlaced one, whose field rate the pictures give.
      EXPECT_NEAR(l.clock * 1000 / l.h[3], l.khz, 0.006);
      EXPECT_NEAR(l.clock * 1e6 / l.h[3] / l.v[3] * (l.interlaced ? 2 : 1), l.hz, 0.006);
      // In the order a Modeline needs, or said not to be: the 85 Hz
      // interlaced set of 1280x1024 in 16 colours ends its vertical sync
      // past the frame's last line.
      const bool ordered = l.h[0] <= l.h[1] && l.h[1] <= l.h[2] && l.h[2] <= l.h[3] && l.v[0] <= l.v[1] &&
                           l.v[1] <= l.v[2] && l.v[2] <= l.v[3];
      EXPECT_EQ(ordered, !l.invalid) << l.name;
      EXPECT_EQ(l.invalid, mode == "106h" && std::string(option) == "M7,0,0,0,0");
    }
  }
}

// The modes named, in their order; GC 13h as set by hand counts as the
// program's choice would; a mode the list does not offer is refused.
TEST(EdidEndToEnd, ModelineOfNamedModesFollowsGc13) {
  TempDir t;
  std::map<std::string, Shot> shots = autotest_on(t, "M7,0,0,0,0", kWide);
  TempDir u;
  std::map<std::string, Shot> fast = autotest_on(u, "M7,1,2,2,1", kWide);
  // x1 = 1, x2 = 2, x3 = 2, x4 = 1 as the program encodes them.
  ASSERT_EQ(run(t, "vtu-pc", machine_arg(t) + " set gc.13=5A").status, 0);
  std::map<std::string, Line> lines = modelines(t, " 105 0x101 13h");
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines["105h"].name, "1024x768_105h");
  EXPECT_NE(fast["105h"].timing.find(base::formatted(", %.2f kHz", lines["105h"].khz)), std::string::npos);
  EXPECT_NE(fast["101h"].timing.find(base::formatted(", %.2f kHz", lines["101h"].khz)), std::string::npos);
  EXPECT_EQ(lines["13h"].name, "320x200_13h");
  EXPECT_EQ(lines["13h"].h[0], 640);  // two dots a pixel, two lines a row
  EXPECT_EQ(lines["13h"].v[0], 400);

  Result r = run(t, "vtu-pc", machine_arg(t) + " modeline --json 105h");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("\"mode\":\"105h\",\"resolution\":\"1024x768\",\"colours\":\"256\",\"width\":1024,"
                       "\"height\":768,\"pixel_clock_mhz\":80.000,"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("\"horizontal_khz\":56.818,\"vertical_hz\":70.233,\"in_range\":true"), std::string::npos)
      << r.out;

  ASSERT_EQ(run(t, "vtu-pc", machine_arg(t) + " set memory=1").status, 0);
  r = run(t, "vtu-pc", machine_arg(t) + " modeline 101 107");
  EXPECT_EQ(r.status, 65);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err,
            "vtu-pc: modeline: the Mode Test list does not offer 107h for this machine's Monitor Type and "
            "memory (vtu-pc modeline lists those it offers)\n");
  r = run(t, "vtu-pc", machine_arg(t) + " modeline 10000");
  EXPECT_EQ(r.status, 64);
  EXPECT_TRUE(r.err.starts_with("vtu-pc: modeline takes --json and modes in hex (101h), not \"10000\"\n")) << r.err;
}

// advise judges by the EDID too: the narrow monitor shows no extended mode
// under any choice but 640x480 at 60 Hz.
TEST(EdidEndToEnd, AdviseWorksForAMonitorKnownByItsEdid) {
  TempDir t;
  ASSERT_EQ(run(t, "vtu-pc", machine_arg(t) + " set monitor=edid:" + kNarrow.string()).status, 0);
  Result r = run(t, "vtu-pc", machine_arg(t) + " advise");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(r.out.starts_with("Recommended: vtu --machine=" + (t / "m").string() +
                                " M1\n  Monitor Type 1 VGA\n"
                                "Monitor on the cable: SDM-S51R (H 28-49 kHz, V 57-63 Hz, up to 90 MHz)\n"
                                "  its ranges leave out timings it lists itself: 720x400@70 (V 70.1 Hz above 63 "
                                "Hz); judged by its ranges\n"))
      << r.out;
  EXPECT_NE(r.out.find("\nM1: 4 modes, all in range  <- recommended\n"), std::string::npos) << r.out;
  r = run(t, "vtu-pc", machine_arg(t) + " advise --verbose");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("Out of range  H 37.9 kHz  V 71 Hz (V 71.4 Hz above 63 Hz)"), std::string::npos) << r.out;
  r = run(t, "vtu-pc", machine_arg(t) + " advise --json");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(
      r.out.starts_with("{\"monitor\":{\"name\":\"SDM-S51R\",\"kind\":\"edid\",\"ranges\":\"H 28-49 kHz, V "
                        "57-63 Hz, up to 90 MHz\""))
      << r.out;
}

}  // namespace
}  // namespace host
