// The monitor on the cable as the host shows it: its name, its ranges, why
// it refuses a signal, and the same as JSON. One of the seven kinds is known
// by its name alone ("VESA"); a real monitor known by its EDID by its name
// and the ranges its EDID gives ("DELL P992 (H 30-96 kHz, V 48-120 Hz, up to
// 110 MHz)").
#pragma once
#include <string>

#include "emu/edid.h"
#include "emu/frame.h"
#include "emu/monitor.h"

namespace host {

/// The monitor a frame was judged by: its EDID's, else the kind it names.
emu::Monitor monitor_of(const emu::Frame& frame);

/// "VESA" for a kind; for a monitor known by its EDID its name and ranges:
/// "DELL P992 (H 30-96 kHz, V 48-120 Hz, up to 110 MHz)".
std::string monitor_label(const emu::Monitor& monitor);

/// Why the monitor refuses `t`, for a monitor known by its EDID: "H 57.9
/// kHz above 54 kHz", or "not a timing it lists" for one without ranges; ""
/// for a kind (its ranges say it) and for a timing it takes.
std::string refusal_reason(const emu::Monitor& monitor, const emu::MonitorTiming& t);

/// The timings a monitor lists that its own ranges leave out, each with
/// why: "1024x768@87i (V 43.5 Hz below 50 Hz), ..."; "" when there are none.
std::string conflicts_text(const emu::Edid& edid);

/// {"name":...,"kind":"VESA" or "edid","ranges":"...","edid":null or
/// {"vendor","product","version","product_name","limits":{...} or null,
/// "established","standard","detailed":["640x480@60",...],
/// "outside_ranges":[{"timing","why"}],"hex"}}.
std::string monitor_json(const emu::Monitor& monitor);

}  // namespace host
