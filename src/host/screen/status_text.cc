/*
 * Turns what the monitor shows and what the program waits for into one line of text. note_frame
 * fills the signal half of a StatusInfo, and the caller sets the waiting half. status_text then
 * formats both for a given moment. status_text and status_changes_at both take their countdown
 * from hold_seconds_left, so the time of the next change agrees with the number shown. fit_status
 * searches the finished text for the literal pieces status_text writes, so their wording must
 * change together.
 */
#include "host/screen/status_text.h"

#include "base/text.h"
#include "host/core/mode_name.h"
#include "host/core/monitor_text.h"

namespace host {
namespace {

constexpr const char* kDash = " \u2014 ";

std::string seconds_text(int seconds) { return std::to_string(seconds) + " s"; }

}  // namespace

void note_frame(const emu::Frame& frame, StatusInfo* info) {
  info->have_signal = true;
  info->mode = frame.mode;
  info->width = frame.width;
  info->height = frame.height;
  info->timing = frame.timing;
  const emu::Monitor monitor = monitor_of(frame);
  info->monitor = monitor.name();
  // An empty string here makes status_text leave out the brackets after the monitor's name.
  info->monitor_ranges = monitor.edid() ? monitor.describe_ranges() : "";
  info->in_range = frame.in_range;
  info->refusal = refusal_reason(monitor, frame.timing);
}

int hold_seconds_left(const StatusInfo& info, StatusInfo::Clock::time_point now) {
  if (info.awaiting != Awaiting::kClock || info.hold_until == StatusInfo::Clock::time_point{}) return -1;
  if (now >= info.hold_until) return 0;
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(info.hold_until - now).count();
  // Adding 999 before the integer division rounds up: 2400 ms gives 3399 / 1000 = 3, while exactly
  // 2000 ms stays 2.
  return static_cast<int>((left + 999) / 1000);
}

std::string status_text(const StatusInfo& info, StatusInfo::Clock::time_point now) {
  const int left = hold_seconds_left(info, now);
  const bool autotest = info.autotest_count > 0 && info.autotest_index > 0;
  const std::string verdict = info.monitor + " monitor" +
                              (info.monitor_ranges.empty() ? "" : " (" + info.monitor_ranges + ")") + ": " +
                              (info.in_range ? "in range" : "out of range") +
                              (info.in_range || info.refusal.empty() ? "" : " (" + info.refusal + ")");
  std::string s = "vtu";
  if (autotest)
    s += kDash + ("autotest " + std::to_string(info.autotest_index) + "/" + std::to_string(info.autotest_count));
  if (info.have_signal) {
    // One side must be a std::string, since two plain character pointers cannot be added.
    s += std::string(kDash) + (autotest ? "" : "mode ") + mode_name(info.mode) + " " + std::to_string(info.width) +
         "x" + std::to_string(info.height);
    s += kDash + base::formatted("%.1f kHz / %.0f Hz", info.timing.horizontal_khz, info.timing.vertical_hz);
    if (info.timing.interlaced) s += " interlaced";
    // A run through many modes says in range plainly; which monitor refused
    // a mode it must not hide.
    if (autotest && info.in_range)
      s += std::string(kDash) + "in range";
    else
      s += kDash + verdict;
  }
  if (info.awaiting == Awaiting::kKey)
    s += std::string(kDash) + "waiting for a key";
  else if (left > 0)
    s += std::string(kDash) + (autotest ? "next in " : "next screen in ") + seconds_text(left);
  return s;
}

StatusInfo::Clock::time_point status_changes_at(const StatusInfo& info, StatusInfo::Clock::time_point now) {
  const int left = hold_seconds_left(info, now);
  if (left <= 0) return StatusInfo::Clock::time_point::max();
  // The number shown drops when the time left falls to a whole second less.
  return info.hold_until - std::chrono::seconds(left - 1);
}

}  // namespace host

namespace host {
namespace {

size_t characters(const std::string& s) {
  size_t n = 0;
  // UTF-8 continuation bytes have the form 10xxxxxx and are not counted, so the three-byte dash is
  // one character.
  for (unsigned char c : s) n += (c & 0xC0) != 0x80;
  return n;
}

}  // namespace

std::string fit_status(const std::string& text, int width) {
  if (width <= 0) return "";
  std::string s = text;
  const size_t w = static_cast<size_t>(width);
  const std::string prefix = std::string("vtu") + kDash;
  if (characters(s) > w && s.starts_with(prefix)) s.erase(0, prefix.size());
  // Skipping 8 bytes keeps " monitor", and the erase takes the ranges through their closing
  // bracket, leaving " monitor: " for the next step to find.
  if (characters(s) > w)
    if (size_t at = s.find(" monitor ("); at != std::string::npos)
      if (size_t end = s.find("): ", at); end != std::string::npos) s.erase(at + 8, end + 1 - (at + 8));
  if (characters(s) > w)
    if (size_t at = s.find(" monitor: "); at != std::string::npos) s.erase(at, 8);
  if (characters(s) > w) {
    // The scan rates: from the dash before them to the next one.
    const std::string dash = kDash;
    if (size_t khz = s.find(" kHz / "); khz != std::string::npos) {
      // The dash after the rates stays to join the neighbours, and "interlaced" goes with the
      // rates.
      const size_t from = s.rfind(dash, khz), to = s.find(dash, khz);
      if (from != std::string::npos) s.erase(from, (to == std::string::npos ? s.size() : to) - from);
    }
  }
  if (characters(s) <= w) return s;
  // Cut at a character's start, and mark the cut.
  std::string out;
  size_t n = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    const bool start = (static_cast<unsigned char>(s[i]) & 0xC0) != 0x80;
    // Stopping where character w starts leaves w - 1 characters, and the ellipsis is the last one.
    if (start && ++n == w) break;
    out += s[i];
  }
  return out + "\u2026";
}

}  // namespace host
