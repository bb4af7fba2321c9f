/*
 * Describes a monitor, and its verdicts on timings, as message text and as JSON. What can be said
 * depends on two things: whether the monitor has an EDID, and whether that EDID gives range
 * limits, so both are tested before use. The JSON is joined by hand; names and labels go through
 * json_string, so a quote or an odd byte in them cannot break the document.
 */
#include "host/core/monitor_text.h"

#include <cstdio>

#include "base/text.h"
#include "host/core/json_text.h"

namespace host {

// An EDID wins over a kind name. A frame with neither, or with a name that monitor_kind_named does
// not find, gets a multisync monitor.
emu::Monitor monitor_of(const emu::Frame& frame) {
  if (frame.monitor_edid) return emu::Monitor(frame.monitor_edid);
  const std::optional<emu::MonitorKind> kind = emu::monitor_kind_named(frame.monitor ? frame.monitor : "");
  return emu::Monitor(kind.value_or(emu::MonitorKind::kMultisync));
}

std::string monitor_label(const emu::Monitor& monitor) {
  if (!monitor.edid()) return monitor.name();
  return std::string(monitor.name()) + " (" + monitor.describe_ranges() + ")";
}

std::string refusal_reason(const emu::Monitor& monitor, const emu::MonitorTiming& t) {
  const emu::Edid* edid = monitor.edid().get();
  // Without an EDID the result is empty before syncs_to is asked, so an empty reason alone does
  // not prove that the timing is accepted.
  if (!edid || monitor.syncs_to(t)) return "";
  if (edid->ranges) return edid->ranges->outside(t);
  return "not a timing it lists";
}

std::string conflicts_text(const emu::Edid& edid) {
  std::string s;
  // The loop takes each reason from edid.ranges, so an EDID without limits has to leave here.
  if (!edid.ranges) return s;
  for (const emu::ListedTiming& t : edid.outside_ranges())
    s += (s.empty() ? "" : ", ") + t.label() + " (" + edid.ranges->outside(t.signal) + ")";
  return s;
}

namespace {

std::string labels_json(const std::vector<emu::ListedTiming>& list) {
  std::string j = "[";
  for (size_t i = 0; i < list.size(); ++i) j += (i ? "," : "") + json_string(list[i].label());
  return j + "]";
}

// A pixel clock limit of 0 is none: null.
std::string limits_json(const emu::RangeLimits& r) {
  char buf[200];
  // The temporary string behind c_str() lives until the whole snprintf call is done, so the
  // pointer stays valid while it is read.
  std::snprintf(buf, sizeof buf,
                "{\"min_horizontal_khz\":%d,\"max_horizontal_khz\":%d,\"min_vertical_hz\":%d,"
                "\"max_vertical_hz\":%d,\"max_pixel_clock_mhz\":%s}",
                r.min_horizontal_khz, r.max_horizontal_khz, r.min_vertical_hz, r.max_vertical_hz,
                r.max_pixel_clock_mhz > 0 ? base::formatted("%g", r.max_pixel_clock_mhz).c_str() : "null");
  return buf;
}

std::string edid_json(const emu::Edid& e) {
  std::string j = "{\"vendor\":" + json_string(e.vendor) + ",\"product\":\"" + base::hex(e.product, 4) +
                  "\",\"version\":\"" + std::to_string(e.version) + "." + std::to_string(e.revision) +
                  "\",\"product_name\":" + json_string(e.product_name) +
                  ",\"limits\":" + (e.ranges ? limits_json(*e.ranges) : "null") +
                  ",\"established\":" + labels_json(e.established) + ",\"standard\":" + labels_json(e.standard) +
                  ",\"detailed\":" + labels_json(e.detailed) + ",\"outside_ranges\":[";
  // Each entry's reason comes from e.ranges, so this list must be empty for an EDID without
  // limits.
  const std::vector<emu::ListedTiming> outside = e.outside_ranges();
  for (size_t i = 0; i < outside.size(); ++i)
    j += std::string(i ? "," : "") + "{\"timing\":" + json_string(outside[i].label()) +
         ",\"why\":" + json_string(e.ranges->outside(outside[i].signal)) + "}";
  std::string hex;
  // The cast keeps a byte of 80h or more from turning negative where char is signed.
  for (char c : e.bytes) base::append_hex(&hex, static_cast<uint8_t>(c), 2);
  return j + "],\"hex\":\"" + hex + "\"}";
}

}  // namespace

std::string monitor_json(const emu::Monitor& monitor) {
  return "{\"name\":" + json_string(monitor.name()) +
         ",\"kind\":" + json_string(monitor.edid() ? "edid" : monitor.name()) +
         ",\"ranges\":" + json_string(monitor.describe_ranges()) +
         ",\"edid\":" + (monitor.edid() ? edid_json(*monitor.edid()) : "null") + "}";
}

}  // namespace host
