// The emulated monitor seen from outside: the timings and verdicts that the
// pictures of an autotest carry, and what `vtu-pc status` reports.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "host/testing/test_png.h"
#include "host/testing/test_run.h"

namespace host {
namespace {

using namespace testing;

struct Picture {
  std::string mode, timing, monitor;
};

// Runs an autotest with every screen left at once, on the monitor named
// (none: the default), and reads the text chunks of its pictures.
std::vector<Picture> autotest(const std::string& monitor_type, const std::string& monitor = "") {
  TempDir t;
  if (!monitor.empty()) {
    testing::Result set = run(t, "vtu-pc", machine_arg(t) + " set monitor=" + monitor);
    EXPECT_EQ(set.status, 0) << set.err;
  }
  testing::Result r = run(
      t, "vtu", machine_arg(t) + " --display=none --clock=virtual --snapshots=shots " + monitor_type + " autotest 0");
  EXPECT_EQ(r.status, 0) << r.err;
  std::vector<std::filesystem::path> files;
  for (const auto& e : std::filesystem::directory_iterator(t / "shots"))
    if (e.path().extension() == ".png") files.push_back(e.path());
  std::sort(files.begin(), files.end());
  std::vector<Picture> pictures;
  for (const auto& f : files) {
    testing::Decoded d = decode(read_file(f));
    EXPECT_TRUE(d.ok) << f;
    pictures.push_back({d.texts["Mode"], d.texts["Timing"], d.texts["Monitor"]});
  }
  return pictures;
}

bool extended(const std::string& mode) { return mode.size() == 4; }  // "101h"

// Every Monitor Type's autotest on the kind of monitor it stands for: the
// timings the loader programs are ones that monitor takes. The one exception
// is a slip of the tables: 800x600 in 16.8M colours is labelled 56 Hz but
// runs at 37.6 kHz and 59 Hz, above what a Multi_Scan monitor takes.
struct TypeOnItsMonitor {
  const char* type;
  const char* monitor;
  const char* refused;  // the mode out of range, if any
};

void PrintTo(const TypeOnItsMonitor& c, std::ostream* os) { *os << c.type << " on " << c.monitor; }

class MonitorTypes : public ::testing::TestWithParam<TypeOnItsMonitor> {};

TEST_P(MonitorTypes, SuitTheirOwnKindOfMonitor) {
  const TypeOnItsMonitor& c = GetParam();
  std::vector<Picture> pictures = autotest(c.type, c.monitor);
  EXPECT_GE(pictures.size(), 18u);
  for (const Picture& p : pictures) {
    if (p.mode == c.refused) {
      EXPECT_EQ(p.monitor, std::string(c.monitor) + ": Out of range  H 37.6 kHz  V 59 Hz");
    } else {
      EXPECT_EQ(p.monitor, std::string(c.monitor) + ": in range") << p.mode << " " << p.timing;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(MonitorEndToEnd, MonitorTypes,
                         ::testing::Values(TypeOnItsMonitor{"M1", "VGA", ""}, TypeOnItsMonitor{"M2", "8514", ""},
                                           TypeOnItsMonitor{"M3", "Multi_Scan", "115h"},
                                           TypeOnItsMonitor{"M4", "Multifrequency", ""},
                                           TypeOnItsMonitor{"M5", "VESA", ""},
                                           TypeOnItsMonitor{"M6", "Extended_VESA", ""}),
                         [](const ::testing::TestParamInfo<TypeOnItsMonitor>& info) {
                           return std::string(info.param.type) + "_" + info.param.monitor;
                         });

TEST(MonitorEndToEnd, TheDefaultMonitorTakesEveryModeOfTheAdvancedAutotest) {
  std::vector<Picture> pictures = autotest("M7,1,2,2,1");
  ASSERT_EQ(pictures.size(), 33u);
  for (const Picture& p : pictures) EXPECT_EQ(p.monitor, "multisync: in range") << p.mode << " " << p.timing;
}

// With 640x480 at 72 Hz every extended mode runs above 31.5 kHz; the VGA
// monitor shows only the standard modes.
TEST(MonitorEndToEnd, AVgaMonitorRefusesEveryModeAboveItsRates) {
  std::vector<Picture> pictures = autotest("M7,1,2,2,1", "VGA");
  ASSERT_EQ(pictures.size(), 33u);
  for (const Picture& p : pictures) {
    if (extended(p.mode)) {
      EXPECT_TRUE(p.monitor.starts_with("VGA: Out of range  H ")) << p.mode << " " << p.monitor;
    } else {
      EXPECT_EQ(p.monitor, "VGA: in range") << p.mode << " " << p.timing;
    }
  }
}

// The pictures carry what the timing loader programmed: 1024x768 at "72 Hz"
// from x3 = 2 and 800x600 at 72 Hz from x2 = 2.
TEST(MonitorEndToEnd, PicturesCarryTheTimingsTheLoaderProgrammed) {
  std::vector<Picture> pictures = autotest("M7,1,2,2,1", "VGA");
  auto timing_of = [&](const std::string& mode) {
    for (const Picture& p : pictures)
      if (p.mode == mode) return p.timing + " | " + p.monitor;
    return std::string("no picture of ") + mode;
  };
  EXPECT_EQ(timing_of("105h"), "1024x768, 56.82 kHz, 70.23 Hz, 80.000 MHz | VGA: Out of range  H 56.8 kHz  V 70 Hz");
  EXPECT_EQ(timing_of("103h"), "800x600, 48.08 kHz, 72.19 Hz, 50.000 MHz | VGA: Out of range  H 48.1 kHz  V 72 Hz");
  EXPECT_EQ(timing_of("101h"), "640x480, 37.86 kHz, 71.44 Hz, 31.500 MHz | VGA: Out of range  H 37.9 kHz  V 71 Hz");
  EXPECT_EQ(timing_of("12h"), "640x480, 31.47 kHz, 59.94 Hz, 25.175 MHz | VGA: in range");
}

TEST(MonitorEndToEnd, StatusShowsResolutionFrequenciesAndVerdict) {
  TempDir t;
  ASSERT_EQ(run(t, "vtu", machine_arg(t) + " --display=none mode105").status, 0);
  testing::Result s = run(t, "vtu-pc", machine_arg(t) + " status");
  ASSERT_EQ(s.status, 0) << s.err;
  // No Monitor Type had been chosen: GC 13h is 00h and the BIOS gives
  // 1024x768 its interlaced timings.
  EXPECT_NE(s.out.find("Resolution   1024x768 interlaced\n"), std::string::npos) << s.out;
  EXPECT_NE(s.out.find("Timing       44.900 MHz pixel clock, 35.52 kHz horizontal, 87.06 Hz vertical, interlaced\n"),
            std::string::npos)
      << s.out;
  EXPECT_NE(s.out.find("Monitor      multisync (H 30-96 kHz, V 48-120 Hz, interlace): in range\n"), std::string::npos)
      << s.out;

  ASSERT_EQ(run(t, "vtu-pc", machine_arg(t) + " set monitor=vga").status, 0);
  s = run(t, "vtu-pc", machine_arg(t) + " status --json");
  EXPECT_NE(s.out.find("\"timing\":{\"width\":1024,\"height\":768,\"pixel_clock_mhz\":44.900,"
                       "\"horizontal_khz\":35.522,\"vertical_hz\":87.064,\"interlaced\":true}"),
            std::string::npos)
      << s.out;
  EXPECT_NE(s.out.find("\"monitor\":{\"name\":\"VGA\",\"kind\":\"VGA\",\"ranges\":\"H 30.5-32.5 kHz, V 50-72 Hz, "
                       "no interlace\",\"edid\":null,\"in_range\":false,\"why\":null}"),
            std::string::npos)
      << s.out;

  const std::string before = read_file(t / "m" / "machine.txt");
  testing::Result bad = run(t, "vtu-pc", machine_arg(t) + " set monitor=CGA");
  EXPECT_EQ(bad.status, 64);
  EXPECT_NE(bad.err.find("bad value \"CGA\" for monitor: expected one of VGA 8514 Multi_Scan Multifrequency "
                         "VESA Extended_VESA multisync, or edid:FILE, edid:auto or edid:OUTPUT for a real "
                         "monitor's EDID; nothing changed"),
            std::string::npos)
      << bad.err;
  EXPECT_EQ(read_file(t / "m" / "machine.txt"), before);
}

// A state file written before the monitor strap existed still loads, with
// the default monitor.
TEST(MonitorEndToEnd, AStateFileWithoutTheMonitorLineLoads) {
  TempDir t;
  ASSERT_EQ(run(t, "vtu-pc", machine_arg(t) + " set monitor=VESA").status, 0);
  std::string state = read_file(t / "m" / "machine.txt");
  const size_t at = state.find("monitor=VESA\n");
  ASSERT_NE(at, std::string::npos);
  state.erase(at, 13);
  test_support::write_file(t / "m" / "machine.txt", state);
  testing::Result s = run(t, "vtu-pc", machine_arg(t) + " status");
  EXPECT_EQ(s.status, 0) << s.err;
  EXPECT_NE(s.out.find("monitor=multisync"), std::string::npos) << s.out;
}

}  // namespace
}  // namespace host
