// The emulated monitors: which scan rates each one syncs to, its names, and
// the notices it shows; and real monitors known by their EDIDs
// (tests/edid/), judged by their ranges or their listed timings.
#include "emu/monitor.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "emu/bios/testing/test_machine.h"
#include "emu/edid.h"
#include "test_support/helpers.h"

namespace emu {
namespace {

// Takes the line rate in kHz and the field rate in Hz, in that order; both are doubles, so swapped
// arguments would still compile.
MonitorTiming timing(double khz, double hz, bool interlaced = false) {
  MonitorTiming t;
  t.horizontal_khz = khz;
  t.vertical_hz = hz;
  t.interlaced = interlaced;
  return t;
}

TEST(Monitor, EachKindSyncsToItsOwnRatesOnly) {
  using K = MonitorKind;
  struct Case {
    const char* what;
    double khz, hz;
    bool interlaced;
    // VGA, 8514, Multi_Scan, Multifrequency, VESA, Extended VESA, multisync
    bool syncs[7];
  } cases[] = {
      {"text mode 03h", 31.47, 70.09, false, {1, 1, 1, 1, 1, 1, 1}},
      {"640x480 at 60 Hz", 31.41, 59.82, false, {1, 1, 1, 1, 1, 1, 1}},
      {"640x480 at 72 Hz", 37.86, 71.44, false, {0, 0, 0, 1, 1, 1, 1}},
      {"800x600 at 56 Hz", 35.43, 55.89, false, {0, 1, 1, 1, 1, 1, 1}},
      {"between the 8514's two rates", 33.5, 60.0, false, {0, 0, 1, 1, 1, 1, 1}},
      {"1024x768 at 87 Hz interlaced", 35.52, 87.06, true, {0, 1, 1, 1, 1, 1, 1}},
      {"1024x768 interlaced, first table 116h", 36.67, 88.58, true, {0, 1, 1, 1, 1, 1, 1}},
      {"1024x768 at 60 Hz", 48.65, 59.99, false, {0, 0, 0, 1, 1, 1, 1}},
      {"1024x768 at 72 Hz", 56.82, 70.23, false, {0, 0, 0, 0, 1, 1, 1}},
      {"1280x1024 at 85 Hz interlaced", 47.85, 86.99, true, {0, 0, 0, 1, 1, 1, 1}},
      {"1280x1024 at 60 Hz", 65.62, 60.37, false, {0, 0, 0, 0, 0, 1, 1}},
      {"a stopped clock", 0, 0, false, {0, 0, 0, 0, 0, 0, 0}},
      {"too fast for any", 100.0, 100.0, false, {0, 0, 0, 0, 0, 0, 0}},
      {"a field rate too low", 31.47, 40.0, false, {0, 0, 0, 0, 0, 0, 0}},
  };
  const K kinds[] = {K::kVga,  K::kType8514,     K::kMultiScan, K::kMultifrequency,
                     K::kVesa, K::kExtendedVesa, K::kMultisync};
  for (const Case& c : cases) {
    for (int k = 0; k < 7; ++k) {
      const MonitorModel& m = monitor_model(kinds[k]);
      EXPECT_EQ(syncs_to(m, timing(c.khz, c.hz, c.interlaced)), c.syncs[k]) << c.what << " on " << m.name;
    }
  }
}

TEST(Monitor, NamesAndNotices) {
  EXPECT_EQ(monitor_kind_named("VGA"), MonitorKind::kVga);
  EXPECT_EQ(monitor_kind_named("extended-vesa"), MonitorKind::kExtendedVesa);
  EXPECT_EQ(monitor_kind_named("Extended VESA"), MonitorKind::kExtendedVesa);
  EXPECT_EQ(monitor_kind_named("MULTI_SCAN"), MonitorKind::kMultiScan);
  EXPECT_EQ(monitor_kind_named("8514"), MonitorKind::kType8514);
  EXPECT_EQ(monitor_kind_named(""), std::nullopt);
  // A known name with a character added must fail, so matching a prefix is not enough.
  EXPECT_EQ(monitor_kind_named("vga2"), std::nullopt);
  // Each name in the table must lead back to its own kind.
  for (const MonitorModel& m : kMonitorModels) EXPECT_EQ(monitor_kind_named(m.name), m.kind) << m.name;

  // Line rates round to one decimal and field rates to whole hertz: 48.66 gives 48.7 and 59.99
  // gives 60.
  EXPECT_EQ(timing_notice(1024, 768, timing(48.66, 59.99)), "1024x768  48.7 kHz / 60 Hz");
  EXPECT_EQ(timing_notice(1024, 768, timing(35.52, 87.06, true)), "1024x768  35.5 kHz / 87 Hz interlaced");
  EXPECT_EQ(out_of_range_notice(timing(57.94, 72.2)), "Out of range  H 57.9 kHz  V 72 Hz");
  // Two bands share one unit, and a whole number such as 37 shows no decimals.
  EXPECT_EQ(describe_ranges(monitor_model(MonitorKind::kType8514)),
            "H 30.5-32.5 and 34.5-37 kHz, V 50-90 Hz, interlace");
}

std::shared_ptr<const Edid> real_monitor(const std::string& file) {
  auto e = std::make_shared<Edid>();
  std::string error;
  EXPECT_TRUE(parse_edid(test_support::read_file(std::filesystem::path(VTU_SOURCE_DIR) / "tests" / "edid" / file),
                         e.get(), &error))
      << file << ": " << error;
  return e;
}

MonitorTiming signal(double khz, double hz, double mhz, bool interlaced = false) {
  MonitorTiming t = timing(khz, hz, interlaced);
  t.pixel_clock_mhz = mhz;
  return t;
}

// The card's signals (as the frame measures them after the BIOS's mode set
// at the GC 13h given) on each of the 32 real monitors. A monitor with
// ranges takes a rate that rounds into them (half a kHz or Hz of slack)
// and a pixel clock up to its maximum; the two without ranges (001, 002)
// take a signal within 0.5% of a timing they list: 720x400@70 (31.467 kHz,
// 70.08 Hz), 640x480@60 (31.469 kHz, 59.94 Hz), 1024x768@87i (35.522 kHz,
// 86.96 Hz), but not 800x600@56 (35.156 kHz against 36.0) nor 1024x768@60
// (48.363 kHz against 48.653, 0.6% off).
TEST(RealMonitor, VerdictsOnTheCardsSignals) {
  const MonitorTiming modes[] = {
      signal(31.469, 70.087, 28.322),      // 03h text
      signal(31.469, 59.940, 25.175),      // 101h, GC 13h 00h
      signal(36.000, 56.782, 36.0),        // 103h, 00h
      signal(35.522, 87.064, 44.9, true),  // 105h interlaced, 00h
      signal(48.653, 59.991, 65.0),        // 105h, 55h
      signal(56.818, 70.233, 80.0),        // 105h, AAh
      signal(65.625, 60.373, 109.2),       // 107h, 55h
  };
  struct Case {
    const char* file;
    const char* ranges;  // kHz, Hz, MHz (2550: none), to check the row by
    bool syncs[7];       // 03h  101h  103h  105h-i  105h-60  105h-72  107h
  } cases[] = {
      {"001-HWP-0AFF.bin", "none", {1, 1, 0, 1, 0, 0, 0}},
      {"002-API-010D.bin", "none", {1, 1, 0, 1, 0, 0, 0}},
      {"003-CPQ-0130.bin", "30-50 50-90 2550", {1, 1, 1, 1, 1, 0, 0}},
      {"004-AOC-D356.bin", "30-54 50-120 2550", {1, 1, 1, 1, 1, 0, 0}},
      {"005-SAM-12B6.bin", "30-55 50-120 2550", {1, 1, 1, 1, 1, 0, 0}},
      {"006-HKC-1556.bin", "30-57 50-160 2550", {1, 1, 1, 1, 1, 1, 0}},
      {"007-PHL-554E.bin", "30-54 50-120 70", {1, 1, 1, 1, 1, 0, 0}},
      {"008-EPI-B556.bin", "30-54 50-120 2550", {1, 1, 1, 1, 1, 0, 0}},
      {"009-SNY-2150.bin", "28-49 57-63 90", {0, 1, 1, 0, 1, 0, 0}},
      {"010-PHL-4650.bin", "30-49 58-62 70", {0, 1, 0, 0, 1, 0, 0}},
      {"011-HAI-0503.bin", "31-60 60-60 60", {0, 1, 0, 0, 0, 0, 0}},
      {"012-APP-9210.bin", "30-107 48-120 230", {1, 1, 1, 1, 1, 1, 1}},
      {"013-IBM-1998.bin", "30-121 50-160 300", {1, 1, 1, 1, 1, 1, 1}},
      {"014-MAX-1F90.bin", "30-121 50-160 2550", {1, 1, 1, 1, 1, 1, 1}},
      {"015-MEL-4480.bin", "30-110 50-160 330", {1, 1, 1, 1, 1, 1, 1}},
      {"016-GSM-4A4D.bin", "30-107 50-200 230", {1, 1, 1, 1, 1, 1, 1}},
      {"017-DEL-5002.bin", "30-107 48-170 240", {1, 1, 1, 1, 1, 1, 1}},
      {"018-NEC-61D3.bin", "31-96 55-160 240", {1, 1, 1, 1, 1, 1, 1}},
      {"019-CTX-5374.bin", "30-97 50-160 200", {1, 1, 1, 1, 1, 1, 1}},
      {"020-IQT-F790.bin", "30-97 50-150 2550", {1, 1, 1, 1, 1, 1, 1}},
      {"021-HTC-9C40.bin", "30-70 50-160 2550", {1, 1, 1, 1, 1, 1, 1}},
      {"022-DWE-7193.bin", "30-70 50-160 90", {1, 1, 1, 1, 1, 1, 0}},
      {"023-EMI-0309.bin", "30-70 50-160 110", {1, 1, 1, 1, 1, 1, 1}},
      {"024-VSC-5841.bin", "30-70 50-160 110", {1, 1, 1, 1, 1, 1, 1}},
      {"025-LTN-1502.bin", "30-69 50-120 110", {1, 1, 1, 1, 1, 1, 1}},
      {"026-NEC-3B6A.bin", "24-60 55-86 70", {1, 1, 1, 0, 1, 0, 0}},
      {"027-ENC-1609.bin", "27-60 50-75 80", {1, 1, 1, 0, 1, 1, 0}},
      {"028-HTC-1799.bin", "31-60 56-75 80", {1, 1, 1, 0, 1, 1, 0}},
      {"029-STC-0716.bin", "31-60 56-75 80", {1, 1, 1, 0, 1, 1, 0}},
      {"030-CPQ-144D.bin", "30-63 56-75 80", {1, 1, 1, 0, 1, 1, 0}},
      {"031-ENC-1679.bin", "24-61 55-76 80", {1, 1, 1, 0, 1, 1, 0}},
      {"032-BNQ-7693.bin", "31-83 56-76 140", {1, 1, 1, 0, 1, 1, 1}},
  };
  const char* names[] = {"03h", "101h", "103h", "105h interlaced", "105h at 60 Hz", "105h at 72 Hz", "107h"};
  for (const Case& c : cases) {
    const Monitor m(real_monitor(c.file));
    for (int i = 0; i < 7; ++i)
      EXPECT_EQ(m.syncs_to(modes[i]), c.syncs[i]) << names[i] << " on " << c.file << " (" << c.ranges << ")";
  }
}

// A monitor whose listed timings stray outside its ranges is held to its
// ranges: 026 lists 1024x768 at 75 Hz (78.75 MHz) but takes 70 MHz at
// most; 009 lists 720x400 at 70 Hz but takes 63 Hz at most.
TEST(RealMonitor, RangesOverruleTheTimingsItLists) {
  const Monitor nec(real_monitor("026-NEC-3B6A.bin"));
  EXPECT_TRUE(nec.edid()->lists(signal(60.023, 75.029, 78.75)));
  EXPECT_FALSE(nec.syncs_to(signal(60.023, 75.029, 78.75)));
  const Monitor sony(real_monitor("009-SNY-2150.bin"));
  EXPECT_TRUE(sony.edid()->lists(signal(31.467, 70.082, 28.32)));
  EXPECT_FALSE(sony.syncs_to(signal(31.467, 70.082, 28.32)));
  // Without ranges a listed timing is taken whatever its rates, an unlisted
  // one refused even in between listed ones; interlace must match.
  const Monitor hp(real_monitor("001-HWP-0AFF.bin"));
  EXPECT_TRUE(hp.syncs_to(signal(48.363, 60.004, 65)));
  EXPECT_TRUE(hp.syncs_to(signal(48.363 * 1.0049, 60.004 * 0.9951, 65)));
  EXPECT_FALSE(hp.syncs_to(signal(48.363 * 1.0051, 60.004, 65)));
  EXPECT_FALSE(hp.syncs_to(signal(42.0, 66.0, 50)));
  EXPECT_FALSE(hp.syncs_to(signal(35.522, 86.958, 44.9, false)));
  EXPECT_FALSE(hp.syncs_to(signal(0, 0, 0)));
}

TEST(RealMonitor, NamesAndRanges) {
  EXPECT_STREQ(Monitor(real_monitor("017-DEL-5002.bin")).name(), "DELL P992");
  EXPECT_STREQ(Monitor(real_monitor("006-HKC-1556.bin")).name(), "HKC 1556");
  EXPECT_EQ(Monitor(real_monitor("017-DEL-5002.bin")).describe_ranges(), "H 30-107 kHz, V 48-170 Hz, up to 240 MHz");
  EXPECT_EQ(Monitor(real_monitor("004-AOC-D356.bin")).describe_ranges(), "H 30-54 kHz, V 50-120 Hz");
  EXPECT_EQ(Monitor(real_monitor("001-HWP-0AFF.bin")).describe_ranges(),
            "no range limits; 720x400@70, 640x480@60, 640x480@72, 640x480@75, 800x600@56, 800x600@60, "
            "800x600@72, 800x600@75, 1024x768@87i, 1024x768@60");
  // The kinds are as they were.
  EXPECT_STREQ(Monitor(MonitorKind::kVesa).name(), "VESA");
  EXPECT_EQ(Monitor(MonitorKind::kType8514).describe_ranges(), describe_ranges(monitor_model(MonitorKind::kType8514)));
  EXPECT_EQ(Monitor().edid(), nullptr);
}

// The machine's frame carries the EDID monitor's name and verdict; the name
// outlives the machine, since the frame holds the EDID.
TEST(RealMonitor, TheFrameShowsTheMonitorOnTheCable) {
  Frame kept;
  {
    Straps straps;
    straps.monitor = MonitorKind::kVga;  // set aside while an EDID is on the cable
    straps.monitor_edid = real_monitor("010-PHL-4650.bin");
    testing::BiosMachine pc(straps);
    ASSERT_TRUE(pc.bios().set_mode(0x12));  // 640x480 at 59.94 Hz
    Frame f = pc.machine().render();
    EXPECT_STREQ(f.monitor, "MAGNAVOX");
    EXPECT_EQ(f.monitor_edid, straps.monitor_edid);
    EXPECT_TRUE(f.in_range);
    ASSERT_TRUE(pc.bios().set_mode(0x03));  // 70 Hz: above its 62 Hz
    kept = pc.machine().render();
    EXPECT_FALSE(kept.in_range);
  }
  EXPECT_STREQ(kept.monitor, "MAGNAVOX");
  // Without an EDID the kind judges, as before.
  Straps plain;
  plain.monitor = MonitorKind::kVga;
  testing::BiosMachine vga(plain);
  ASSERT_TRUE(vga.bios().set_mode(0x12));
  const Frame f = vga.machine().render();
  EXPECT_STREQ(f.monitor, "VGA");
  EXPECT_EQ(f.monitor_edid, nullptr);
  EXPECT_TRUE(f.in_range);
}

}  // namespace
}  // namespace emu
