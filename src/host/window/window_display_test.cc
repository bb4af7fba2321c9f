// The window display as a user sees it: vtu opens a real window on an X
// server of the test's own (Xvfb); the pixels are read back from the server,
// keys typed through XTEST, and the window closed as a window manager does.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "base/text.h"
#include "host/testing/test_run.h"

#ifdef VTU_HAVE_XTEST
#include "host/window/testing/xvfb_fixture.h"
#endif

namespace host::testing {
namespace {

namespace fs = std::filesystem;
using namespace testing;

// No desktop at all: --display=window says so and runs nothing.
TEST(WindowDisplayOption, WithoutADesktopIsStatus69) {
  TempDir t;
  Result r = run(t, "vtu", machine_arg(t) + " --display=window M5");
  EXPECT_EQ(r.status, 69);
  EXPECT_TRUE(r.err.starts_with("vtu: no window display: ")) << r.err;
  EXPECT_EQ(r.out, "");
}

// A display that names no server that answers (a stale DISPLAY, as a
// terminal over ssh keeps it): --display=window ends at once with 69 and
// names the display; auto goes on without a window after a one-line note and
// ends with the input (6), the key it waits for being one that cannot come;
// an explicit driver without a keyboard ends the same way. SDL's and its
// libraries' own messages stay off standard error. Regression: SDL went on
// to its offscreen driver, printed "XDG_RUNTIME_DIR is invalid", and the run
// waited for a key for ever.
TEST(WindowDisplayOption, NoReachableDisplayNeverHangs) {
  int free_display = 90;
  while (fs::exists("/tmp/.X11-unix/X" + std::to_string(free_display))) ++free_display;
  const std::string display = ":" + std::to_string(free_display);
  const struct {
    const char* name;
    std::string env;
    std::string option;
    int status;
    std::string message;
  } cases[] = {
      {"--display=window", "DISPLAY=" + display, "--display=window", 69,
       "vtu: no window display: cannot open a window on DISPLAY=" + display + " ("},
      {"--display=auto", "DISPLAY=" + display, "--display=auto", 6,
       "vtu: no window display: cannot open a window on DISPLAY=" + display +
           " (x11 not available); going on as "
           "with --display=none\n"},
      {"a stale Wayland display too", "DISPLAY=" + display + " WAYLAND_DISPLAY=gone-0", "--display=window", 69,
       "cannot open a window on WAYLAND_DISPLAY=gone-0 or DISPLAY=" + display},
      {"SDL's offscreen driver asked for", "SDL_VIDEODRIVER=offscreen", "--display=window", 6,
       "vtu: the input has ended while the program waits for a key"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir t;
    write_file(t / "vtu.log", "12,");
    const auto start = std::chrono::steady_clock::now();
    // run() takes the desktop away: this one gives the stale one.
    const std::string cmd = "cd " + shell_quote(t.path().string()) +
                            " && env -u DISPLAY -u WAYLAND_DISPLAY -u VTU_DISPLAY -u XDG_RUNTIME_DIR " + c.env +
                            " timeout 20 " + shell_quote(std::string(VTU_BINARY_DIR) + "/vtu") + " " + machine_arg(t) +
                            " " + c.option + " M5 log pause </dev/null >out.txt 2>err.txt";
    const int raw = std::system(cmd.c_str());
    const Result r{WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, read_file(t / "out.txt"),
                   without_new_machine_line(read_file(t / "err.txt"))};
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(15)) << "it waited";
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    for (const auto& line : {"XDG_RUNTIME_DIR", "error:", "SDL"})
      EXPECT_EQ(r.err.find(line), std::string::npos) << r.err;
    EXPECT_LE(std::count(r.err.begin(), r.err.end(), '\n'), 2) << r.err;
  }
}

#ifdef VTU_HAVE_XTEST

std::string hex(uint32_t c) { return base::hex(c, 6); }

// The newest snapshot of `mode` ("12h") in `dir`.
std::string latest_snapshot(const fs::path& dir, const std::string& mode) {
  std::string best;
  std::error_code ec;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.ends_with("-mode-" + mode + ".png") && name > fs::path(best).filename().string())
      best = it->path().string();
  }
  return best;
}

// The picture of the newest snapshot of `mode` in t/shots, once vtu has
// written one (within 30 s).
void snapshot_picture(const TempDir& t, const std::string& mode, Picture* picture) {
  std::string shot;
  ASSERT_TRUE(wait_until([&] { return !(shot = latest_snapshot(t / "shots", mode)).empty(); }, 30)) << mode;
  *picture = read_png_picture(shot);
}

// "" when the window shows `shot` enlarged by whole factors, pixel for pixel.
std::string differs_scaled(const Picture& window, const Picture& shot, int fx, int fy) {
  if (window.width != shot.width * fx || window.height != shot.height * fy)
    return "the window is " + std::to_string(window.width) + "x" + std::to_string(window.height);
  for (int y = 0; y < window.height; ++y)
    for (int x = 0; x < window.width; ++x)
      if (window.at(x, y) != shot.at(x / fx, y / fy))
        return "pixel " + std::to_string(x) + "," + std::to_string(y) + " is " + hex(window.at(x, y)) + ", not " +
               hex(shot.at(x / fx, y / fy));
  return "";
}

// "" when the window shows `shot` enlarged twice across and stretched down
// by a factor that is not whole: columns copied exactly, each row one of
// the source rows at its place or a blend of two neighbours, and most rows
// plain copies (the picture stays sharp).
std::string differs_stretched(const Picture& window, const Picture& shot) {
  if (window.width != shot.width * 2) return "the window is " + std::to_string(window.width) + " wide";
  int copies = 0;
  for (int y = 0; y < window.height; ++y) {
    const int c = static_cast<int>((y + 0.5) * shot.height / window.height);
    const int lo = std::max(0, c - 1), hi = std::min(shot.height - 1, c + 1);
    bool copy = true;
    for (int x = 0; x < window.width; ++x) {
      const uint32_t v = window.at(x, y);
      copy = copy && v == shot.at(x / 2, c);
      for (int shift : {16, 8, 0}) {
        int mn = 255, mx = 0;
        for (int r = lo; r <= hi; ++r) {
          const int s = (shot.at(x / 2, r) >> shift) & 0xFF;
          mn = std::min(mn, s);
          mx = std::max(mx, s);
        }
        const int got = (v >> shift) & 0xFF;
        if (got < mn || got > mx)
          return "pixel " + std::to_string(x) + "," + std::to_string(y) + " is " + hex(v) + ", outside its rows";
      }
    }
    copies += copy;
  }
  if (copies * 2 < window.height) return "only " + std::to_string(copies) + " rows are sharp copies";
  return "";
}

class WindowDisplay : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    server = new Xvfb;
    if (!server->start(&why)) {
      delete server;
      server = nullptr;
    }
  }
  static void TearDownTestSuite() {
    delete server;
    server = nullptr;
  }
  void SetUp() override {
    if (!server) GTEST_SKIP() << why;
    desktop = std::make_unique<Desktop>(server->name());
    ASSERT_TRUE(desktop->ok()) << "cannot reach " << server->name();
  }

  // vtu on the test's desktop, its standard input /dev/null (no terminal).
  std::unique_ptr<Process> start(const TempDir& t, const std::vector<std::string>& args,
                                 const std::vector<std::string>& env = {}, bool display_option = true) {
    std::vector<std::string> argv = {std::string(VTU_BINARY_DIR) + "/vtu", "--machine=" + (t / "m").string()};
    if (display_option) argv.push_back("--display=window");
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<std::string> environment = {"DISPLAY=" + server->name(), "ASAN_OPTIONS=detect_leaks=0"};
    environment.insert(environment.end(), env.begin(), env.end());
    return std::make_unique<Process>(argv, t.path().string(), environment, (t / "out.txt").string(),
                                     (t / "err.txt").string());
  }
  // vtu showing the modes of `log` (vtu.log) one after the other, a key
  // each, with snapshots in t/shots.
  std::unique_ptr<Process> start_log_run(const TempDir& t, const std::string& log) {
    write_file(t / "vtu.log", log);
    return start(t, {"--snapshots=shots", "M6", "log", "pause"});
  }

  // vtu's window, once its title holds `text`.
  Window window_with(const std::string& text, int seconds = 60) {
    Window w = 0;
    wait_until(
        [&] {
          w = desktop->find_window();
          return w && desktop->title(w).find(text) != std::string::npos;
        },
        seconds);
    return w && desktop->title(w).find(text) != std::string::npos ? w : 0;
  }

  // Waits for the window to show what `differs` accepts; the last complaint.
  std::string wait_for_picture(Window w, const std::function<std::string(const Picture&)>& differs) {
    std::string last = "no picture";
    wait_until(
        [&] {
          last = differs(desktop->grab(w));
          return last.empty();
        },
        30);
    return last;
  }

  static Xvfb* server;
  static std::string why;
  std::unique_ptr<Desktop> desktop;
};

Xvfb* WindowDisplay::server = nullptr;
std::string WindowDisplay::why;

TEST_F(WindowDisplay, TextScreenStretchedToFourByThreeWithTitleAndScreenshot) {
  TempDir t;
  auto vtu = start(t, {"--snapshots=shots"});
  Window w = window_with("waiting for a key");
  ASSERT_TRUE(w) << read_file(t / "err.txt");
  EXPECT_EQ(desktop->title(w),
            "vtu — mode 03h 720x400 — 31.5 kHz / 70 Hz — multisync monitor: in range — waiting for a key");
  Picture expected;
  ASSERT_NO_FATAL_FAILURE(snapshot_picture(t, "03h", &expected));
  ASSERT_EQ(expected.width, 720);
  // 720x400 on a 4:3 area of 1440x1080: twice across, 2.7 times down.
  desktop->resize(w, 1440, 1080);
  EXPECT_EQ(wait_for_picture(w, [&](const Picture& p) { return differs_stretched(p, expected); }), "");

  // Ctrl+F5: the screen as a picture in the snapshot folder, said in the title.
  desktop->focus(w);
  desktop->key(XK_F5, {XK_Control_L});
  const fs::path saved = t / "shots" / "screenshot-0001-mode-03h.png";
  EXPECT_TRUE(wait_until([&] { return fs::exists(saved); }, 30));
  EXPECT_TRUE(window_with("— screenshot ", 30));
  const Picture screenshot = read_png_picture(saved.string());
  EXPECT_EQ(screenshot.px, expected.px);

  desktop->close(w);
  EXPECT_EQ(vtu->wait(60), 6) << read_file(t / "err.txt");
}

// A new signal: the monitor's timing notice at the top right for a moment,
// over the picture, which is untouched elsewhere; then the picture alone.
TEST_F(WindowDisplay, TimingNoticeComesAndGoes) {
  TempDir t;
  auto vtu = start_log_run(t, "12,");
  const auto start_time = Clock::now();
  Window w = window_with("mode 12h ");
  ASSERT_TRUE(w) << read_file(t / "err.txt");
  Picture expected;
  ASSERT_NO_FATAL_FAILURE(snapshot_picture(t, "12h", &expected));
  const Picture first = desktop->grab(w);
  // The notice stays two seconds; only a grab well within them must show it.
  if (Clock::now() - start_time < std::chrono::milliseconds(1500) && first.width == 1280 && first.height == 960) {
    int inside = 0;
    for (int y = 0; y < first.height; ++y)
      for (int x = 0; x < first.width; ++x)
        if (first.at(x, y) != expected.at(x / 2, y / 2)) {
          ASSERT_TRUE(x >= first.width / 3 && y < first.height / 6) << "changed at " << x << "," << y;
          ++inside;
        }
    EXPECT_GT(inside, 1000) << "no notice at the top right";
  }
  EXPECT_EQ(wait_for_picture(w, [&](const Picture& p) { return differs_scaled(p, expected, 2, 2); }), "");
  desktop->focus(w);
  desktop->key(XK_space);
  EXPECT_EQ(vtu->wait(60), 0) << read_file(t / "err.txt");
}

TEST_F(WindowDisplay, GraphicsModesAreTheSnapshotsAtWholeFactors) {
  TempDir t;
  auto vtu = start_log_run(t, "12,13,112,");
  const struct {
    const char* mode;
    int width, height;  // the window: the 4:3 area at whole factors
    int fx, fy;
  } cases[] = {
      {"12h", 1280, 960, 2, 2},   // planar 640x480
      {"13h", 1600, 1200, 5, 6},  // 320x200, stretched to 4:3
      {"112h", 1280, 960, 2, 2},  // direct colour 640x480
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    Window w = window_with(std::string("mode ") + c.mode + " ");
    ASSERT_TRUE(w) << read_file(t / "err.txt");
    Picture expected;
    ASSERT_NO_FATAL_FAILURE(snapshot_picture(t, c.mode, &expected));
    desktop->resize(w, c.width, c.height);
    EXPECT_EQ(wait_for_picture(w, [&](const Picture& p) { return differs_scaled(p, expected, c.fx, c.fy); }), "");
    desktop->focus(w);
    desktop->key(XK_space);
  }
  EXPECT_EQ(vtu->wait(60), 0) << read_file(t / "err.txt");
}

// The keys of the script typed on the window's keyboard leave the machine
// as the script does: Monitor Type VESA in GC 12h/13h and AUTOEXEC.BAT.
TEST_F(WindowDisplay, KeysWalkTheMenusAsTheKeyScriptDoes) {
  TempDir t;
  auto vtu = start(t, {"--record=keys.txt"});
  Window w = window_with("waiting for a key");
  ASSERT_TRUE(w) << read_file(t / "err.txt");
  desktop->focus(w);
  for (KeySym k : {XK_Return, XK_Down, XK_Down, XK_Return, XK_Escape, XK_y}) desktop->key(k);
  ASSERT_EQ(vtu->wait(60), 0) << read_file(t / "err.txt");
  EXPECT_TRUE(read_file(t / "keys.txt").starts_with("ENTER DOWN DOWN ENTER ESC y")) << read_file(t / "keys.txt");

  Result r =
      run(t, "vtu", "--machine=" + (t / "script").string() + " --display=none '--keys=ENTER DOWN DOWN ENTER ESC y'");
  ASSERT_EQ(r.status, 0) << r.err;
  // The state, less the line that names which commit of which run wrote it.
  auto state_of = [](std::string text) {
    const size_t at = text.find("\n# commit ");
    return at == std::string::npos ? text : text.substr(0, at + 1);
  };
  for (const char* file : {"c/AUTOEXEC.BAT", "machine.txt"}) {
    const std::string typed = state_of(read_file(t / "m" / file));
    EXPECT_FALSE(typed.empty()) << file;
    EXPECT_EQ(typed, state_of(read_file(t / "script" / file))) << file;
  }
  EXPECT_NE(read_file(t / "m" / "c/AUTOEXEC.BAT").find("VTU.EXE M5"), std::string::npos);
}

// Closing the window ends the run as the end of the input does, with the
// machine saved: the Monitor Type chosen stays.
TEST_F(WindowDisplay, ClosingTheWindowKeepsTheMonitorType) {
  TempDir t;
  auto vtu = start(t, {});
  Window w = window_with("waiting for a key");
  ASSERT_TRUE(w) << read_file(t / "err.txt");
  desktop->focus(w);
  for (KeySym k : {XK_Return, XK_Down, XK_Down, XK_Return}) desktop->key(k);
  // The close comes once the keys are taken: the commit of the next wait
  // shows the written type to a reader while the run still holds the machine.
  const std::string status = "--machine=" + (t / "m").string() + " status";
  for (int i = 0; i < 300 && run(t, "vtu-pc", status).out.find("Monitor Type 5 VESA") == std::string::npos; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  desktop->close(w);
  EXPECT_EQ(vtu->wait(60), 6) << read_file(t / "err.txt");
  EXPECT_NE(read_file(t / "err.txt").find("vtu: window closed; machine saved\n"), std::string::npos)
      << read_file(t / "err.txt");
  EXPECT_EQ(read_file(t / "err.txt").find("the input has ended"), std::string::npos) << read_file(t / "err.txt");
  Result s = run(t, "vtu-pc", "--machine=" + (t / "m").string() + " status");
  ASSERT_EQ(s.status, 0) << s.err;
  EXPECT_NE(s.out.find("Monitor Type 5 VESA"), std::string::npos) << s.out;
}

// The window closed while an automatic run holds its screens by the clock
// (the program only looks for keys then): the run ends there, saved, and
// says so. Its title kept the program's name and the scan rates beside the
// progress, counting down.
TEST_F(WindowDisplay, ClosingTheWindowEndsAnAutomaticRun) {
  TempDir t;
  auto vtu = start(t, {"M6", "autotest", "30"});
  Window w = window_with("autotest ");
  ASSERT_TRUE(w) << read_file(t / "err.txt");
  const std::string head = "vtu — autotest 1/";
  const std::string screen = " — 00h 360x400 — 31.5 kHz / 70 Hz — in range — next in ";
  std::string title = desktop->title(w);
  EXPECT_TRUE(title.starts_with(head) && title.find(screen) != std::string::npos) << title;
  ASSERT_TRUE(wait_until([&] { return (title = desktop->title(w)).ends_with(" — next in 28 s"); }, 10)) << title;
  desktop->close(w);
  EXPECT_EQ(vtu->wait(60), 6) << read_file(t / "err.txt");
  EXPECT_EQ(without_new_machine_line(read_file(t / "err.txt")), "vtu: window closed; machine saved\n");
  Result s = run(t, "vtu-pc", "--machine=" + (t / "m").string() + " status");
  EXPECT_NE(s.out.find("Monitor Type 6 Extended VESA"), std::string::npos) << s.out;
}

// A VESA mode on a VGA monitor: black, with the monitor's notice in the middle.
TEST_F(WindowDisplay, OutOfRangeIsBlackWithTheNotice) {
  TempDir t;
  ASSERT_EQ(run(t, "vtu-pc", "--machine=" + (t / "m").string() + " set monitor=VGA").status, 0);
  write_file(t / "vtu.log", "105,");
  auto vtu = start(t, {"M6", "log", "pause"});
  Window w = window_with("mode 105h ");
  ASSERT_TRUE(w) << read_file(t / "err.txt");
  EXPECT_NE(desktop->title(w).find("VGA monitor: out of range"), std::string::npos) << desktop->title(w);
  desktop->resize(w, 1280, 960);
  EXPECT_EQ(wait_for_picture(
                w,
                [&](const Picture& p) -> std::string {
                  if (p.width != 1280 || p.height != 960) return "not resized";
                  int ink = 0, paper = 0;
                  for (int y = 0; y < p.height; ++y)
                    for (int x = 0; x < p.width; ++x) {
                      const uint32_t v = p.at(x, y);
                      const bool middle = std::abs(x - p.width / 2) < p.width / 3 && std::abs(y - p.height / 2) < 100;
                      if (v == 0) continue;
                      if (!middle)
                        return "pixel " + std::to_string(x) + "," + std::to_string(y) + " is " + hex(v) + ", not black";
                      if (v == 0xFFFFFF)
                        ++ink;
                      else if (v == 0x555555)
                        ++paper;
                      else
                        return "pixel " + std::to_string(x) + "," + std::to_string(y) + " is " + hex(v);
                    }
                  if (ink == 0 || paper == 0) return "no notice";
                  return "";
                }),
            "");
  desktop->focus(w);
  desktop->key(XK_space);
  EXPECT_EQ(vtu->wait(60), 0) << read_file(t / "err.txt");
}

// Without a terminal but with a desktop, the default display is the window;
// VTU_DISPLAY names another default, and a wrong one is a usage error.
TEST_F(WindowDisplay, AutoChoosesTheWindowWithoutATerminal) {
  const struct {
    const char* name;
    std::vector<std::string> env;
    bool window;
    int status;  // after the window, if any, is closed
  } cases[] = {
      {"auto", {"VTU_DISPLAY="}, true, 6},
      {"VTU_DISPLAY=window", {"VTU_DISPLAY=window"}, true, 6},
      {"VTU_DISPLAY=none", {"VTU_DISPLAY=none"}, false, 6},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir t;
    auto vtu = start(t, {}, c.env, false);
    if (c.window) {
      Window w = window_with("waiting for a key");
      ASSERT_TRUE(w) << read_file(t / "err.txt");
      desktop->close(w);
    }
    EXPECT_EQ(vtu->wait(60), c.status) << read_file(t / "err.txt");
    if (!c.window) {
      EXPECT_FALSE(desktop->find_window());
    }
  }
  TempDir t;
  auto vtu = start(t, {}, {"VTU_DISPLAY=bogus"}, false);
  EXPECT_EQ(vtu->wait(60), 64);
  EXPECT_NE(read_file(t / "err.txt").find("VTU_DISPLAY: expected auto, terminal, window or none, found \"bogus\""),
            std::string::npos)
      << read_file(t / "err.txt");
}

#else

TEST(WindowDisplay, NeedsXTest) { GTEST_SKIP() << "built without the X libraries for the window tests"; }

#endif

}  // namespace
}  // namespace host::testing
