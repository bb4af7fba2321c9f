// The emulated monitors: which scan rates each one syncs to, its names, and
// the notices it shows.
#include "emu/monitor.h"

#include <gtest/gtest.h>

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
    // A stopped clock is 0 in both, which each kind must refuse even though 0 kHz would lie inside
    // an unused {0, 0} band.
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
  // The order must match the columns of syncs, since k indexes both. At 33.5 kHz the 8514 expects
  // 0, as the rate falls between its bands of 30.5-32.5 and 34.5-37 kHz.
  const K kinds[] = {K::kVga, K::kType8514, K::kMultiScan, K::kMultifrequency, K::kVesa, K::kExtendedVesa, K::kMultisync};
  for (const Case& c : cases) {
    for (int k = 0; k < 7; ++k) {
      const MonitorModel& m = monitor_model(kinds[k]);
      // The message names the row and the monitor, as one line checks every pairing.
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

}  // namespace
}  // namespace emu
