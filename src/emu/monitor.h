// The emulated monitor: the kinds of monitor the Monitor Types stand for,
// the scan rates each one syncs to, and the notices of its on-screen display.
//
// The ranges are this emulator's own: each kind takes what the Monitor Type
// screen lists for it, with a few per cent of slack, since the controller's
// timing sets miss some of their labels by up to 2.5%. A monitor that cannot
// sync shows "Out of range" in place of the picture.
//
// Beside the seven kinds, the monitor on the cable can be a real one known by
// its EDID: it syncs to what its Display Range Limits allow, or, without
// them, to the timings it lists (emu/edid.h).
#pragma once
#include <array>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "emu/edid.h"
#include "emu/frame.h"

namespace emu {

enum class MonitorKind : uint8_t { kVga, kType8514, kMultiScan, kMultifrequency, kVesa, kExtendedVesa, kMultisync };

struct ScanBand {
  double low, high;  // inclusive
};

struct MonitorModel {
  MonitorKind kind;
  const char* name;                        // as `vtu-pc set monitor=NAME` takes it
  std::array<ScanBand, 2> horizontal_khz;  // a second band of {0, 0} is none
  ScanBand vertical_hz;
  bool interlace;  // syncs to interlaced fields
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
/// The ranges as docs/monitor.md and `vtu-pc status` show them:
/// "H 30.5-32.5 kHz, V 50-72 Hz, no interlace".
std::string describe_ranges(const MonitorModel& monitor);

/// Whether a monitor known by its EDID syncs to these timings: within its
/// range limits when it has them (even where its own listed timings say
/// otherwise), else when they match a timing it lists within 0.5%.
bool syncs_to(const Edid& edid, const MonitorTiming& t);
/// An EDID monitor's ranges as the status shows them: "H 30-54 kHz, V
/// 50-120 Hz, up to 110 MHz", or "no range limits; 640x480@60, ..." with
/// the timings it lists.
std::string describe_ranges(const Edid& edid);

/// The monitor on the cable: one of the seven kinds, or a monitor known by
/// its EDID. Cheap to copy; copies share the EDID.
class Monitor {
 public:
  explicit Monitor(MonitorKind kind = MonitorKind::kMultisync) : kind_(kind) {}
  explicit Monitor(std::shared_ptr<const Edid> edid) : edid_(std::move(edid)) {}

  /// The EDID, or nullptr for one of the kinds.
  const std::shared_ptr<const Edid>& edid() const { return edid_; }
  /// The kind; meaningless for a monitor known by its EDID.
  MonitorKind kind() const { return kind_; }
  /// "VESA", or the EDID's name ("DELL P992", "HWP 0AFF"); valid while
  /// this monitor or a copy of it lives.
  const char* name() const { return edid_ ? edid_->name.c_str() : monitor_model(kind_).name; }
  bool syncs_to(const MonitorTiming& t) const {
    return edid_ ? emu::syncs_to(*edid_, t) : emu::syncs_to(monitor_model(kind_), t);
  }
  std::string describe_ranges() const {
    return edid_ ? emu::describe_ranges(*edid_) : emu::describe_ranges(monitor_model(kind_));
  }

 private:
  MonitorKind kind_ = MonitorKind::kMultisync;
  std::shared_ptr<const Edid> edid_;
};

}  // namespace emu
