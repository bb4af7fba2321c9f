#include "emu/monitor.h"

#include <cmath>

#include "base/text.h"

namespace emu {

// Horizontal ranges run from just below the 31.5 kHz of every VGA mode to
// about 3% above the highest rate the Monitor Type screen lists for the kind:
//   VGA            31.5 kHz at 60 and 70 Hz only
//   8514           31.5 kHz, and 35.5 kHz for 1024x768 interlaced (the sets
//                  give 35.5-36.7 kHz)
//   Multi_Scan     31.5-35.4 kHz (800x600 at 56 Hz), 1024x768 interlaced
//   Multifrequency up to 49.0 kHz (1024x768 at 60 Hz)
//   VESA           up to 57.9 kHz (1024x768 at 72 Hz)
//   Extended VESA  up to 64.3 kHz (1280x1024 at 60 Hz; one set gives 65.6)
//   multisync      a wide modern monitor, 30-96 kHz and 48-120 Hz
// Fields of an interlaced 1024x768 come at up to 88.6 Hz, hence the 90 Hz.
const std::array<MonitorModel, 7> kMonitorModels = {{
    {MonitorKind::kVga, "VGA", {{{30.5, 32.5}, {0, 0}}}, {50, 72}, false},
    {MonitorKind::kType8514, "8514", {{{30.5, 32.5}, {34.5, 37.0}}}, {50, 90}, true},
    {MonitorKind::kMultiScan, "Multi_Scan", {{{30.5, 37.0}, {0, 0}}}, {50, 90}, true},
    {MonitorKind::kMultifrequency, "Multifrequency", {{{30.5, 50.5}, {0, 0}}}, {50, 90}, true},
    {MonitorKind::kVesa, "VESA", {{{30.5, 59.6}, {0, 0}}}, {50, 90}, true},
    {MonitorKind::kExtendedVesa, "Extended_VESA", {{{30.5, 66.5}, {0, 0}}}, {50, 90}, true},
    {MonitorKind::kMultisync, "multisync", {{{30.0, 96.0}, {0, 0}}}, {48, 120}, true},
}};

const MonitorModel& monitor_model(MonitorKind kind) {
  for (const MonitorModel& m : kMonitorModels)
    if (m.kind == kind) return m;
  return kMonitorModels.back();
}

namespace {

std::string normal(std::string_view s) {
  std::string n;
  for (char c : s) {
    if (c == '-' || c == ' ') c = '_';
    n += base::ascii_lower(c);
  }
  return n;
}

bool within(const ScanBand& b, double v) { return b.high > 0 && v >= b.low && v <= b.high; }

}  // namespace

std::optional<MonitorKind> monitor_kind_named(std::string_view name) {
  const std::string n = normal(name);
  for (const MonitorModel& m : kMonitorModels)
    if (normal(m.name) == n) return m.kind;
  return std::nullopt;
}

bool syncs_to(const MonitorModel& monitor, const MonitorTiming& t) {
  if (t.interlaced && !monitor.interlace) return false;
  const bool h =
      within(monitor.horizontal_khz[0], t.horizontal_khz) || within(monitor.horizontal_khz[1], t.horizontal_khz);
  return h && within(monitor.vertical_hz, t.vertical_hz);
}

std::string timing_notice(int width, int height, const MonitorTiming& t) {
  return std::to_string(width) + "x" + std::to_string(height) +
         base::formatted("  %.1f kHz / %.0f Hz", t.horizontal_khz, t.vertical_hz) + (t.interlaced ? " interlaced" : "");
}

std::string out_of_range_notice(const MonitorTiming& t) {
  return base::formatted("Out of range  H %.1f kHz  V %.0f Hz", t.horizontal_khz, t.vertical_hz);
}

std::string describe_ranges(const MonitorModel& m) {
  std::string s = "H " + base::formatted("%g-%g", m.horizontal_khz[0].low, m.horizontal_khz[0].high);
  if (m.horizontal_khz[1].high > 0)
    s += base::formatted(" and %g-%g", m.horizontal_khz[1].low, m.horizontal_khz[1].high);
  s += " kHz, V " + base::formatted("%g-%g Hz", m.vertical_hz.low, m.vertical_hz.high);
  return s + (m.interlace ? ", interlace" : ", no interlace");
}

bool syncs_to(const Edid& edid, const MonitorTiming& t) {
  if (edid.ranges) return edid.ranges->contains(t);
  return edid.lists(t);
}

std::string describe_ranges(const Edid& edid) {
  if (edid.ranges) return edid.ranges->describe();
  std::string s = "no range limits;";
  const char* sep = " ";
  for (const auto* list : {&edid.established, &edid.standard, &edid.detailed}) {
    for (const ListedTiming& t : *list) {
      s += sep + t.label();
      sep = ", ";
    }
  }
  return *sep == ' ' ? s + " no timings listed" : s;
}

}  // namespace emu
