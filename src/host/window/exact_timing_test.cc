// --exact-timing: which signals go to the output, and then, on a real X
// server with switchable outputs (Xorg's dummy driver, started by the test),
// the output running exactly the Modelines `vtu-pc modeline` prints and its
// own mode back however the run ends.
#include <gtest/gtest.h>

#include <signal.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "base/text.h"
#include "emu/edid.h"
#include "host/testing/test_run.h"
#include "host/window/output_timing.h"

#if defined(VTU_HAVE_XTEST) && defined(VTU_HAVE_XRANDR)
#include <X11/extensions/Xrandr.h>

#include "host/window/testing/xorg_dummy.h"
#include "host/window/testing/xvfb_fixture.h"
#endif

namespace host::testing {
namespace {

namespace fs = std::filesystem;

const fs::path kNarrow = fs::path(VTU_SOURCE_DIR) / "tests" / "edid" / "009-SNY-2150.bin";  // 28-49 kHz, 57-63 Hz

emu::Frame frame_of(uint16_t mode, double khz, double hz, bool in_range) {
  emu::Frame f;
  f.mode = mode;
  f.text = mode < 0x100 && mode <= 0x07;
  f.width = 1024;
  f.height = 768;
  f.timing = {80.0, khz, hz, false};
  f.in_range = in_range;
  f.monitor = in_range ? "multisync" : "VGA";
  return f;
}

emu::CardTiming signal_of(bool ordered) {
  emu::CardTiming t;
  t.pixel_clock_mhz = 80.0;
  t.h_display = 1024, t.h_sync_start = 1112, t.h_sync_end = 1184, t.h_total = 1408;
  t.v_display = 768, t.v_sync_start = 774, t.v_sync_end = ordered ? 788 : 820, t.v_total = 809;
  return t;
}

// Which signal goes out: an extended mode's valid Modeline that the
// output's monitor takes by its EDID, or, without one, that the machine's
// monitor took; --force-timing sends a refused one with the reason.
TEST(ExactTimingChoice, SendsWhatTheOutputsMonitorTakes) {
  auto narrow = std::make_shared<emu::Edid>();
  std::string why;
  ASSERT_TRUE(emu::parse_edid(read_file(kNarrow), narrow.get(), &why)) << why;
  const std::shared_ptr<const emu::Edid> none;
  struct Case {
    const char* name;
    emu::Frame frame;
    bool ordered;
    std::shared_ptr<const emu::Edid> edid;
    bool force;
    bool send, refuses;
    std::string why;
  };
  const Case cases[] = {
      {"a standard mode stays", frame_of(0x12, 31.5, 60, true), true, none, false, false, false, ""},
      {"an extended mode goes", frame_of(0x105, 56.8, 70.2, true), true, none, false, true, false, ""},
      {"the controller's own number of it too", frame_of(0x5A, 56.8, 70.2, true), true, none, false, true, false, ""},
      {"a sync past the frame is no Modeline", frame_of(0x106, 48.1, 85.4, true), false, none, true, false, false,
       "its signal is no Modeline an X server takes (the vertical sync runs outside the frame)"},
      {"the EDID refuses", frame_of(0x105, 56.8, 70.2, true), true, narrow, false, false, true,
       "its monitor (SDM-S51R: H 28-49 kHz, V 57-63 Hz, up to 90 MHz) cannot take it: H 56.8 kHz above 49 kHz"},
      {"the EDID takes it though the machine's monitor does not", frame_of(0x101, 31.5, 60.0, false), true, narrow,
       false, true, false, ""},
      {"without an EDID the machine's monitor judges", frame_of(0x105, 56.8, 70.2, false), true, none, false, false,
       true, "DVI-0 gives no EDID, and the machine's monitor (VGA) cannot take it: Out of range  H 56.8 kHz  V 70 Hz"},
      {"forced", frame_of(0x105, 56.8, 70.2, true), true, narrow, true, true, true,
       "its monitor (SDM-S51R: H 28-49 kHz, V 57-63 Hz, up to 90 MHz) cannot take it: H 56.8 kHz above 49 kHz"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const window::TimingChoice choice = window::choose_timing(c.frame, signal_of(c.ordered), "DVI-0", c.edid, c.force);
    EXPECT_EQ(choice.send, c.send);
    EXPECT_EQ(choice.monitor_refuses, c.refuses);
    EXPECT_EQ(choice.forced, c.force && c.refuses);
    EXPECT_EQ(choice.why, c.why);
  }
}

#if defined(VTU_HAVE_XTEST) && defined(VTU_HAVE_XRANDR)

// One line of `vtu-pc modeline`, by mode.
struct Modeline {
  std::string clock;
  int h[4] = {}, v[4] = {};
  std::string flags;
};

std::map<std::string, Modeline> modelines_of(const TempDir& t, const std::string& option) {
  EXPECT_EQ(run(t, "vtu", machine_arg(t) + " --display=none " + option).status, 0);
  Result r = run(t, "vtu-pc", machine_arg(t) + " modeline 101 103 105");
  EXPECT_EQ(r.status, 0) << r.err;
  std::map<std::string, Modeline> lines;
  for (size_t at = 0; (at = r.out.find("Modeline \"", at)) != std::string::npos;) {
    const std::string line = r.out.substr(at, r.out.find('\n', at) - at);
    at += line.size();
    Modeline m;
    char name[64] = {}, clock[32] = {};
    int used = 0;
    EXPECT_EQ(std::sscanf(line.c_str(), "Modeline \"%63[^\"]\" %31s %d %d %d %d %d %d %d %d %n", name, clock, &m.h[0],
                          &m.h[1], &m.h[2], &m.h[3], &m.v[0], &m.v[1], &m.v[2], &m.v[3], &used),
              10)
        << line;
    m.clock = clock;
    m.flags = line.substr(static_cast<size_t>(used), line.find("  #") - static_cast<size_t>(used));
    const std::string n = name;
    lines[n.substr(n.find('_') + 1)] = m;
  }
  EXPECT_EQ(lines.size(), 3u) << r.out;
  return lines;
}

std::string running_text(const RunningMode& m) {
  return base::formatted("%.3f", m.clock_mhz) + " " + std::to_string(m.h[0]) + " " + std::to_string(m.h[1]) + " " +
         std::to_string(m.h[2]) + " " + std::to_string(m.h[3]) + " " + std::to_string(m.v[0]) + " " +
         std::to_string(m.v[1]) + " " + std::to_string(m.v[2]) + " " + std::to_string(m.v[3]) + " " + m.flags;
}

std::string modeline_text(const Modeline& m) {
  return m.clock + " " + std::to_string(m.h[0]) + " " + std::to_string(m.h[1]) + " " + std::to_string(m.h[2]) + " " +
         std::to_string(m.h[3]) + " " + std::to_string(m.v[0]) + " " + std::to_string(m.v[1]) + " " +
         std::to_string(m.v[2]) + " " + std::to_string(m.v[3]) + " " + m.flags;
}

class ExactTiming : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    if (!xorg.start(t.path(), &why)) GTEST_SKIP() << why;
    desktop = std::make_unique<Desktop>(xorg.name());
    if (!desktop->ok()) GTEST_SKIP() << "cannot reach the Xorg just started";
    own = running_mode(xorg.name());
    ASSERT_TRUE(own.ok);
    ASSERT_EQ(own.name, "1024x768");
  }

  // Gives the output the EDID of `file`, as a monitor on it would.
  void plug_monitor(const fs::path& file) {
    ::Display* d = XOpenDisplay(xorg.name().c_str());
    ASSERT_NE(d, nullptr);
    XRRScreenResources* res = XRRGetScreenResources(d, DefaultRootWindow(d));
    const std::string bytes = read_file(file);
    XRRChangeOutputProperty(d, res->outputs[0], XInternAtom(d, RR_PROPERTY_RANDR_EDID, False), XA_INTEGER, 8,
                            PropModeReplace, reinterpret_cast<const unsigned char*>(bytes.data()),
                            static_cast<int>(bytes.size()));
    XSync(d, False);
    XRRFreeScreenResources(res);
    XCloseDisplay(d);
  }

  std::unique_ptr<Process> start_vtu(const std::string& option, const std::vector<std::string>& more = {}) {
    std::vector<std::string> argv = {std::string(VTU_BINARY_DIR) + "/vtu", "--machine=" + (t / "m").string(),
                                     "--display=window", "--exact-timing"};
    argv.insert(argv.end(), more.begin(), more.end());
    for (const char* w : {option.c_str(), "autotest", "pause"}) argv.push_back(w);
    auto p = std::make_unique<Process>(argv, t.path().string(), std::vector<std::string>{"DISPLAY=" + xorg.name()},
                                       (t / "vtu.out").string(), (t / "vtu.err").string());
    EXPECT_TRUE(wait_until([&] { return (window = desktop->find_window()) != 0; }, 30)) << err();
    return p;
  }

  // Keys, one at a time, until the window's title shows `mode`'s screen.
  bool step_to(const std::string& mode) {
    for (int i = 0; i < 40; ++i) {
      if (test_support::wait_until(
              [&] { return desktop->title(window).find(" \u2014 " + mode + " ") != std::string::npos; }, 400))
        return true;
      desktop->focus(window);
      desktop->key(XK_Return);
    }
    return false;
  }

  // Waits for the output to run `text` (running_text), within 10 s.
  bool runs(const std::string& text) {
    return wait_until([&] { return running_text(running_mode(xorg.name())) == text; }, 10);
  }

  void expect_own_mode_back() {
    const RunningMode now = running_mode(xorg.name());
    EXPECT_EQ(now.name, own.name);
    EXPECT_EQ(running_text(now), running_text(own));
    EXPECT_EQ(now.screen_w, own.screen_w);
    EXPECT_EQ(now.screen_h, own.screen_h);
    EXPECT_EQ(now.modes_named_vtu, 0);
  }

  std::string err() { return read_file(t / "vtu.err"); }

  TempDir t;
  XorgDummy xorg;
  std::unique_ptr<Desktop> desktop;
  RunningMode own;
  Window window = 0;
};

// At two GC 13h settings (the Advanced choices of the fastest and of the
// slowest rates, 1024x768 interlaced among them) the output runs each
// mode's Modeline as `vtu-pc modeline` printed it; at the end of the run,
// its own mode again.
TEST_F(ExactTiming, TheOutputRunsTheModelinesAndItsOwnModeAfter) {
  for (const char* option : {"M7,1,2,2,1", "M7,0,0,0,0"}) {
    SCOPED_TRACE(option);
    const std::map<std::string, Modeline> lines = modelines_of(t, option);
    std::unique_ptr<Process> vtu = start_vtu(option);
    for (const char* mode : {"101h", "103h", "105h"}) {
      SCOPED_TRACE(mode);
      ASSERT_TRUE(step_to(mode)) << desktop->title(window) << err();
      EXPECT_TRUE(runs(modeline_text(lines.at(mode))))
          << running_text(running_mode(xorg.name())) << " not " << modeline_text(lines.at(mode)) << "\n"
          << err();
      EXPECT_NE(desktop->title(window).find("DUMMY0 at vtu_"), std::string::npos) << desktop->title(window);
    }
    // The window covers the output, whose every dot is the signal's.
    const Picture shown = desktop->grab(window);
    EXPECT_EQ(shown.width, lines.at("105h").h[0]);
    EXPECT_EQ(shown.height, lines.at("105h").v[0]);
    // The rest of the run, to its end.
    std::optional<int> status;
    for (int i = 0; i < 40 && !(status = vtu->wait(0)); ++i) {
      desktop->focus(window);
      desktop->key(XK_Return);
    }
    if (!status) status = vtu->wait(20);
    ASSERT_TRUE(status.has_value());
    EXPECT_EQ(*status, 0) << err();
    expect_own_mode_back();
    EXPECT_NE(err().find("DUMMY0 takes the card's signals now; its own mode comes back at the end. Should vtu be "
                         "killed, give it back with: xrandr --output DUMMY0 --auto"),
              std::string::npos)
        << err();
  }
}

// A signal that ends the run, and the window closed, bring the own mode
// back too.
TEST_F(ExactTiming, ASignalOrTheClosedWindowGivesTheOutputItsOwnMode) {
  const std::map<std::string, Modeline> lines = modelines_of(t, "M7,1,2,2,1");
  for (const bool by_signal : {true, false}) {
    SCOPED_TRACE(by_signal ? "SIGTERM" : "closed");
    std::unique_ptr<Process> vtu = start_vtu("M7,1,2,2,1");
    ASSERT_TRUE(step_to("105h")) << err();
    ASSERT_TRUE(runs(modeline_text(lines.at("105h")))) << err();
    if (by_signal)
      ::kill(vtu->pid(), SIGTERM);
    else
      desktop->close(window);
    std::optional<int> status = vtu->wait(20);
    ASSERT_TRUE(status.has_value());
    // A closed window ends the run as the end of its input does.
    EXPECT_EQ(*status, by_signal ? 128 + SIGTERM : 6) << err();
    expect_own_mode_back();
  }
}

// A monitor whose EDID refuses the signal gets none of it: the window shows
// "Out of range" and says why; --force-timing sends it after a warning.
TEST_F(ExactTiming, ASignalTheOutputsMonitorRefusesIsNotSentUnlessForced) {
  plug_monitor(kNarrow);
  const std::map<std::string, Modeline> lines = modelines_of(t, "M7,1,2,2,1");
  {
    std::unique_ptr<Process> vtu = start_vtu("M7,1,2,2,1");
    ASSERT_TRUE(step_to("101h")) << err();
    ASSERT_TRUE(wait_until([&] { return desktop->title(window).find("DUMMY0 not switched") != std::string::npos; }, 10))
        << desktop->title(window);
    EXPECT_EQ(running_text(running_mode(xorg.name())), running_text(own));
    EXPECT_NE(err().find("vtu: 101h is not sent to DUMMY0: its monitor (SDM-S51R: H 28-49 kHz, V 57-63 Hz, up to 90 "
                         "MHz) cannot take it: V 71.4 Hz above 63 Hz\n"),
              std::string::npos)
        << err();
    // Black but for the notice in the middle.
    const Picture p = desktop->grab(window);
    ASSERT_GT(p.width, 0);
    int lit_outside = 0, lit_middle = 0;
    for (int y = 0; y < p.height; ++y)
      for (int x = 0; x < p.width; ++x) {
        const bool middle = y > p.height * 2 / 5 && y < p.height * 3 / 5;
        if (p.at(x, y) != 0) ++(middle ? lit_middle : lit_outside);
      }
    EXPECT_EQ(lit_outside, 0);
    EXPECT_GT(lit_middle, 1000);
    ::kill(vtu->pid(), SIGTERM);
    ASSERT_TRUE(vtu->wait(20).has_value());
  }
  std::unique_ptr<Process> vtu = start_vtu("M7,1,2,2,1", {"--force-timing"});
  ASSERT_TRUE(step_to("101h")) << err();
  EXPECT_TRUE(runs(modeline_text(lines.at("101h")))) << err();
  EXPECT_NE(err().find("vtu: --force-timing: signals the output's monitor cannot take are sent all the same; an old "
                       "fixed-frequency monitor can be damaged by a signal it cannot take\n"),
            std::string::npos)
      << err();
  EXPECT_NE(err().find("vtu: --force-timing: 101h goes to DUMMY0 though its monitor (SDM-S51R"), std::string::npos)
      << err();
  ::kill(vtu->pid(), SIGTERM);
  ASSERT_TRUE(vtu->wait(20).has_value());
  expect_own_mode_back();
}

#endif

}  // namespace
}  // namespace host::testing
