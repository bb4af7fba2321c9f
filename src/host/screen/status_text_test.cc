// The status line as the window title and the terminal show it.
#include "host/screen/status_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "harness/testing/test_pc.h"
#include "host/cli/run_status.h"

namespace host {
namespace {

using Clock = StatusInfo::Clock;
using std::chrono::milliseconds;

// Sets only the signal fields. The ranges, the refusal and everything about waiting keep their
// defaults, so each case adds just what it is about.
StatusInfo signal(uint16_t mode, int w, int h, double khz, double hz, const char* monitor, bool in_range) {
  StatusInfo s;
  s.have_signal = true;
  s.mode = mode;
  s.width = w;
  s.height = h;
  s.timing.horizontal_khz = khz;
  s.timing.vertical_hz = hz;
  s.monitor = monitor;
  s.in_range = in_range;
  return s;
}

TEST(StatusText, SaysModeTimingVerdictAndWhatIsAwaited) {
  // One fixed moment serves the hold times and the call to status_text, so no countdown depends on
  // how long the test takes.
  const Clock::time_point now = Clock::now();
  struct Case {
    const char* name;
    StatusInfo info;
    const char* text;
  };
  std::vector<Case> cases;
  {
    // 56.79 kHz and 70.2 Hz show the rounding: one decimal for the horizontal rate, none for the
    // vertical.
    StatusInfo s = signal(0x105, 1024, 768, 56.79, 70.2, "VESA", true);
    s.awaiting = Awaiting::kKey;
    cases.push_back(
        {"a key", s, "vtu — mode 105h 1024x768 — 56.8 kHz / 70 Hz — VESA monitor: in range — waiting for a key"});
  }
  {
    StatusInfo s = signal(0x12, 640, 480, 31.5, 60, "VGA", true);
    s.awaiting = Awaiting::kClock;
    // 2400 ms is between two whole seconds and must read as 3, not 2.
    s.hold_until = now + milliseconds(2400);
    cases.push_back(
        {"a hold", s, "vtu — mode 12h 640x480 — 31.5 kHz / 60 Hz — VGA monitor: in range — next screen in 3 s"});
  }
  {
    StatusInfo s = signal(0x0D, 320, 200, 31.5, 70, "multisync", true);
    // hold_until keeps its default value, for which hold_seconds_left returns -1, so the line ends
    // after the verdict.
    s.awaiting = Awaiting::kClock;  // a wait whose end is not known
    cases.push_back(
        {"an open clock wait", s, "vtu — mode 0Dh 320x200 — 31.5 kHz / 70 Hz — multisync monitor: in range"});
  }
  {
    StatusInfo s = signal(0x107, 1280, 1024, 48.8, 87, "VGA", false);
    s.timing.interlaced = true;
    s.awaiting = Awaiting::kKey;
    cases.push_back(
        {"out of range, interlaced", s,
         "vtu — mode 107h 1280x1024 — 48.8 kHz / 87 Hz interlaced — VGA monitor: out of range — waiting for a key"});
  }
  {
    // With have_signal false the default mode 03h must not appear, and with nothing awaited only
    // the name is left.
    StatusInfo s;
    cases.push_back({"no signal yet", s, "vtu"});
  }
  {
    StatusInfo s = signal(0x104, 1024, 768, 48.4, 60, "VESA", true);
    s.awaiting = Awaiting::kClock;
    // A whole number of seconds must not be rounded up further: (3000 + 999) / 1000 is 3. In an
    // automatic run an accepted mode also loses the word "mode" and the monitor's name.
    s.hold_until = now + milliseconds(3000);
    s.autotest_index = 7;
    s.autotest_count = 33;
    cases.push_back({"autotest", s, "vtu — autotest 7/33 — 104h 1024x768 — 48.4 kHz / 60 Hz — in range — next in 3 s"});
  }
  {
    // A refused mode brings the full verdict back even during an automatic run, so the monitor's
    // name returns here.
    StatusInfo s = signal(0x104, 1024, 768, 48.4, 60, "VGA", false);
    s.awaiting = Awaiting::kKey;
    s.autotest_index = 7;
    s.autotest_count = 20;
    cases.push_back(
        {"autotest, paused, refused", s,
         "vtu — autotest 7/20 — 104h 1024x768 — 48.4 kHz / 60 Hz — VGA monitor: out of range — waiting for a key"});
  }
  {
    StatusInfo s = signal(0x13, 320, 200, 31.5, 70, "VGA", true);
    s.awaiting = Awaiting::kClock;
    // An end equal to `now` counts as 0 seconds left, and status_text adds a countdown only above
    // 0.
    s.hold_until = now;  // the hold is over
    s.autotest_index = 15;
    s.autotest_count = 18;
    cases.push_back({"autotest, hold over", s, "vtu — autotest 15/18 — 13h 320x200 — 31.5 kHz / 70 Hz — in range"});
  }
  {
    // A real monitor known by its EDID: its ranges, and the limit missed.
    StatusInfo s = signal(0x105, 1024, 768, 56.8, 70.2, "SDM-S51R", false);
    s.monitor_ranges = "H 28-49 kHz, V 57-63 Hz, up to 90 MHz";
    // The reason goes in a second pair of brackets after "out of range", apart from the ranges
    // that follow the name.
    s.refusal = "H 56.8 kHz above 49 kHz";
    s.awaiting = Awaiting::kKey;
    cases.push_back({"a real monitor refusing", s,
                     "vtu — mode 105h 1024x768 — 56.8 kHz / 70 Hz — SDM-S51R monitor (H 28-49 kHz, V 57-63 Hz, up to "
                     "90 MHz): out of range (H 56.8 kHz above 49 kHz) — waiting for a key"});
    // The same monitor now accepts the signal: its ranges stay in the line while the reason and
    // the wait go.
    s.in_range = true;
    s.refusal.clear();
    s.awaiting = Awaiting::kNothing;
    cases.push_back({"a real monitor taking it", s,
                     "vtu — mode 105h 1024x768 — 56.8 kHz / 70 Hz — SDM-S51R monitor (H 28-49 kHz, V 57-63 Hz, up to "
                     "90 MHz): in range"});
  }
  for (const Case& c : cases) EXPECT_EQ(status_text(c.info, now), c.text) << c.name;
}

// Narrow lines lose a real monitor's ranges before the word "monitor".
TEST(StatusText, ARealMonitorsRangesGoFirstWhenTheLineIsNarrow) {
  // This line has 98 characters. It has 92 without "vtu — ", 66 without the ranges and 58 without
  // " monitor", so the widths 200, 70 and 60 each stop at a different step.
  const std::string full =
      "vtu — mode 105h 1024x768 — 56.8 kHz / 70 Hz — SDM-S51R monitor (H 28-49 kHz, V 57-63 Hz): "
      "in range";
  EXPECT_EQ(fit_status(full, 200), full);
  EXPECT_EQ(fit_status(full, 70), "mode 105h 1024x768 — 56.8 kHz / 70 Hz — SDM-S51R monitor: in range");
  EXPECT_EQ(fit_status(full, 60), "mode 105h 1024x768 — 56.8 kHz / 70 Hz — SDM-S51R: in range");
}

TEST(StatusText, CountsTheHoldDownASecondAtATime) {
  const Clock::time_point start = Clock::now();
  StatusInfo s = signal(0x12, 640, 480, 31.5, 60, "VGA", true);
  s.awaiting = Awaiting::kClock;
  s.hold_until = start + std::chrono::seconds(3);
  struct Step {
    int ms;
    int left;
    int next_change_ms;  // -1: none
  };
  // Each step holds the time since the start, the seconds shown and the moment of the next change.
  // At 999 ms, 2001 ms remain and still show 3; at 1000 ms exactly 2000 remain and show 2. At 2500
  // ms the next change is the end of the hold itself, and from there on none follows.
  const Step steps[] = {{0, 3, 1000}, {999, 3, 1000}, {1000, 2, 2000}, {2500, 1, 3000}, {3000, 0, -1}, {4000, 0, -1}};
  for (const Step& st : steps) {
    Clock::time_point t = start + milliseconds(st.ms);
    EXPECT_EQ(hold_seconds_left(s, t), st.left) << st.ms;
    Clock::time_point next = status_changes_at(s, t);
    if (st.next_change_ms < 0)
      EXPECT_EQ(next, Clock::time_point::max()) << st.ms;
    else
      EXPECT_EQ(next, start + milliseconds(st.next_change_ms)) << st.ms;
  }
  // hold_until is still set, but it counts only during a clock wait.
  s.awaiting = Awaiting::kKey;
  EXPECT_EQ(hold_seconds_left(s, start), -1);
}

// The program's own runs, seen as the waits begin.
std::vector<std::string> status_lines_of_run(const std::vector<std::string>& args, const std::string& keys = "") {
  harness::TestPc pc;
  emu::Machine& m = pc.machine();
  std::vector<std::string> lines;
  // Every wait is described at this one moment, so how long the run takes cannot alter a countdown
  // in the collected lines.
  const Clock::time_point now = Clock::now();
  // The callback adds one line for each wait it is told of, which lets the tests check the screens
  // by position.
  m.on_wait = [&](emu::WaitKind kind) {
    StatusInfo info;
    note_wait(m.render(), kind, now, &info);
    lines.push_back(status_text(info, now));
  };
  pc.run(args, keys);
  // The callback refers to this function's locals, so it is taken off the machine before they go
  // out of scope.
  m.on_wait = nullptr;
  return lines;
}

TEST(RunStatus, AnAutotestCountsItsScreensInOrder) {
  std::vector<std::string> lines = status_lines_of_run({"M3", "autotest", "3"});
  ASSERT_GE(lines.size(), 18u);
  // The total comes from the number of waits seen, not from a fixed figure. Each line must then
  // carry its own position and this same total, so a screen that waited twice or not at all would
  // break the match.
  const int count = static_cast<int>(lines.size());
  for (int i = 0; i < count; ++i) {
    const std::string head = "vtu — autotest " + std::to_string(i + 1) + "/" + std::to_string(count) + " — ";
    EXPECT_EQ(lines[i].substr(0, head.size()), head) << lines[i];
    EXPECT_TRUE(lines[i].ends_with(" — next in 3 s")) << lines[i];
  }
  EXPECT_EQ(lines.front(),
            "vtu — autotest 1/" + std::to_string(count) + " — 00h 360x400 — 31.5 kHz / 70 Hz — in range — next in 3 s");
  EXPECT_EQ(lines[18], "vtu — autotest 19/" + std::to_string(count) +
                           " — 101h 640x480 — 31.5 kHz / 60 Hz — in range — next in 3 s");
}

TEST(RunStatus, APausedAutotestWaitsForAKeyAndTheMenuIsNoAutotest) {
  // Only the first wait is checked: the automatic run's progress must still be there, with a wait
  // for a key in place of the countdown.
  std::vector<std::string> paused = status_lines_of_run({"M3", "autotest", "pause"}, "Enter Enter");
  ASSERT_FALSE(paused.empty());
  EXPECT_TRUE(paused.front().starts_with("vtu — autotest 1/")) << paused.front();
  EXPECT_TRUE(paused.front().ends_with(" — 00h 360x400 — 31.5 kHz / 70 Hz — in range — waiting for a key"))
      << paused.front();

  // Without arguments the first wait must show the word "mode" and the full verdict, which
  // status_text shortens only for an automatic run in range.
  std::vector<std::string> menu = status_lines_of_run({}, "Esc");
  ASSERT_FALSE(menu.empty());
  EXPECT_EQ(menu.front(),
            "vtu — mode 03h 720x400 — 31.5 kHz / 70 Hz — multisync monitor: in range — waiting for a key");
}

}  // namespace
}  // namespace host

namespace host {
namespace {

TEST(StatusText, FitsANarrowLineByDroppingWhatMattersLeast) {
  // This line has 91 characters, and the steps bring it to 85, 77 and 58. Width 85 is therefore an
  // exact fit that must not lose more, 79 also drops " monitor" and 76 the rates. At 20 the text
  // is cut to 19 characters plus the ellipsis.
  const std::string full =
      "vtu — mode 04h 320x200 — 31.5 kHz / 70 Hz — multisync monitor: in range — waiting for a key";
  struct Case {
    int width;
    const char* want;
  };
  // clang-format off
  const Case cases[] = {
      {100, "vtu — mode 04h 320x200 — 31.5 kHz / 70 Hz — multisync monitor: in range — waiting for a key"},
      {85, "mode 04h 320x200 — 31.5 kHz / 70 Hz — multisync monitor: in range — waiting for a key"},
      {79, "mode 04h 320x200 — 31.5 kHz / 70 Hz — multisync: in range — waiting for a key"},
      {76, "mode 04h 320x200 — multisync: in range — waiting for a key"},
      {20, "mode 04h 320x200 — …"},
      {0, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(fit_status(full, c.width), c.want) << c.width;
  // An automatic run's line on an 80-column terminal keeps its progress,
  // the verdict and what is awaited.
  EXPECT_EQ(fit_status("vtu — autotest 19/33 — 101h 640x480 — 37.9 kHz / 71 Hz — VGA monitor: out of range — waiting for a key", 79),
            "autotest 19/33 — 101h 640x480 — VGA: out of range — waiting for a key");
  // There is no monitor name to shorten here, so the steps for it find nothing. Removing the rates
  // up to the next dash takes "interlaced" along and leaves 54 characters.
  EXPECT_EQ(fit_status("vtu — autotest 26/33 — 110h 640x480 — 31.5 kHz / 60 Hz interlaced — in range — next in 3 s", 60),
            "autotest 26/33 — 110h 640x480 — in range — next in 3 s");
  // clang-format on
}

}  // namespace
}  // namespace host
