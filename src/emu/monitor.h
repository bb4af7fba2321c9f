// The emulated monitor: the kinds of monitor the Monitor Types stand for,
// the scan rates each one syncs to, and the notices of its on-screen display.
//
// The ranges are this emulator's own: each kind takes what the Monitor Type
// screen lists for it, with a few per cent of slack, since the controller's
// timing sets miss some of their labels by up to 2.5%. A monitor that cannot
// sync shows "Out of range" in place of the picture.
#pragma once
#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "emu/frame.h"

namespace emu {

enum class MonitorKind : uint8_t { kVga, kType8514, kMultiScan, kMultifrequency, kVesa, kExtendedVesa, kMultisync };

struct ScanBand {
  double low, high;  // inclusive
};

struct MonitorModel {
  MonitorKind kind;
  const char* name;              // as `vtu-pc set monitor=NAME` takes it
  std::array<ScanBand, 2> horizontal_khz;  // a second band of {0, 0} is none
  ScanBand vertical_hz;
  bool interlace;                // syncs to interlaced fields
};

extern const std::array<MonitorModel, 7> kMonitorModels;

const MonitorModel& monitor_model(MonitorKind kind);
/// The kind of a name, any case, "_", "-" and " " alike ("extended-vesa").
std::optional<MonitorKind> monitor_kind_named(std::string_view name);

/// Whether the monitor syncs to these timings.
bool syncs_to(const MonitorModel& monitor, const MonitorTiming& t);

/// The monitor's notice after a mode change: "1024x768  48.5 kHz / 60 Hz",
/// with " interlaced" after an interlaced signal.
std::string timing_notice(int width, int height, const MonitorTiming& t);
/// The notice in place of a picture it cannot show:
/// "Out of range  H 57.9 kHz  V 72 Hz".
std::string out_of_range_notice(const MonitorTiming& t);
/// The ranges as the README and `vtu-pc status` show them:
/// "H 30.5-32.5 kHz, V 50-72 Hz, no interlace".
std::string describe_ranges(const MonitorModel& monitor);

}  // namespace emu
