// --capture=FILE: the animated picture decoded with libwebp's demuxer and
// held against the snapshots of the same run.
#include "host/outputs/capture.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <webp/demux.h>
#include <csignal>
#include <cstring>

#include "host/outputs/report.h"
#include "host/testing/test_png.h"
#include "host/testing/test_run.h"

namespace host {
namespace {

namespace fs = std::filesystem;
using namespace testing;

struct AnimFrame {
  std::vector<uint8_t> rgb;  // canvas pixels, alpha dropped
  int duration_ms = 0;
};

struct Anim {
  bool ok = false;
  int width = 0, height = 0;
  std::vector<AnimFrame> frames;
};

Anim decode_webp(const std::string& bytes) {
  Anim a;
  WebPData data{reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()};
  WebPAnimDecoderOptions options;
  if (!WebPAnimDecoderOptionsInit(&options)) return a;
  options.color_mode = MODE_RGBA;
  WebPAnimDecoder* decoder = WebPAnimDecoderNew(&data, &options);
  if (!decoder) return a;
  WebPAnimInfo info;
  WebPAnimDecoderGetInfo(decoder, &info);
  a.width = static_cast<int>(info.canvas_width);
  a.height = static_cast<int>(info.canvas_height);
  int previous = 0;
  while (WebPAnimDecoderHasMoreFrames(decoder)) {
    uint8_t* rgba = nullptr;
    int timestamp = 0;
    if (!WebPAnimDecoderGetNext(decoder, &rgba, &timestamp)) break;
    AnimFrame f;
    const size_t pixels = static_cast<size_t>(a.width) * a.height;
    f.rgb.resize(pixels * 3);
    for (size_t i = 0; i < pixels; ++i) std::memcpy(&f.rgb[i * 3], rgba + i * 4, 3);
    f.duration_ms = timestamp - previous;  // the timestamp is the frame's end
    previous = timestamp;
    a.frames.push_back(std::move(f));
  }
  WebPAnimDecoderDelete(decoder);
  a.ok = true;
  return a;
}

struct Snapshot {
  int width = 0, height = 0;
  std::vector<uint8_t> rgb;
  std::string monitor, hold;
};

Snapshot read_snapshot(const fs::path& file) {
  const auto d = testing::decode(read_file(file));
  Snapshot s;
  s.width = static_cast<int>(d.width);
  s.height = static_cast<int>(d.height);
  // The colours, whatever the bit depth and palette the picture was stored in.
  for (const emu::Rgb& c : d.pixels) s.rgb.insert(s.rgb.end(), {c.r, c.g, c.b});
  s.monitor = d.texts.at("Monitor");
  s.hold = d.texts.at("Hold");
  return s;
}

// What the capture must hold for a folder of snapshots taken on the virtual
// clock: a frame per change of screen, lasting its holds.
struct Expected {
  std::vector<uint8_t> rgb;  // empty for a screen out of range
  std::string notice;        // the monitor's notice in place of it
  int duration_ms = 0;
  int clock_holds = 0;  // holds of it that waited on the clock
};

std::vector<Expected> expected_frames(const std::vector<Snapshot>& shots, CanvasSize canvas) {
  std::vector<Expected> out;
  for (const Snapshot& s : shots) {
    const bool in_range = s.monitor.ends_with(": in range");
    Expected e;
    if (in_range)
      e.rgb = stretch_to_canvas(s.rgb, s.width, s.height, canvas);
    else
      e.notice = s.monitor.substr(s.monitor.find(": ") + 2);
    e.duration_ms = s.hold == "key" ? kVirtualKeyHoldMs : std::stoi(s.hold) * 1000;
    e.clock_holds = s.hold == "key" ? 0 : 1;
    // The monitor shows the same as before: the frame stays longer.
    if (!out.empty() && out.back().rgb == e.rgb && out.back().notice == e.notice) {
      out.back().duration_ms += e.duration_ms;
      out.back().clock_holds += e.clock_holds;
    } else {
      out.push_back(std::move(e));
    }
  }
  return out;
}

struct Case {
  const char* name;
  const char* monitor;
  const char* program;  // the program's command line
  int status;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class CaptureRun : public ::testing::TestWithParam<Case> {};

TEST_P(CaptureRun, FramesAreTheSnapshotsForAsLongAsTheyWereHeld) {
  const Case& c = GetParam();
  TempDir t;
  ASSERT_EQ(run(t, "vtu-pc", machine_arg(t) + " set monitor=" + c.monitor).status, 0);
  const Result r = run(t, "vtu", machine_arg(t) + " --clock=virtual --snapshots=shots --capture=run.webp " + c.program);
  ASSERT_EQ(r.status, c.status) << r.err;
  std::vector<Snapshot> shots;
  std::vector<CanvasSize> sizes;
  for (const fs::path& p : numbered_pictures(t / "shots")) {
    shots.push_back(read_snapshot(p));
    sizes.push_back({shots.back().width, shots.back().height});
  }
  ASSERT_FALSE(shots.empty());
  const CanvasSize canvas = capture_canvas(sizes);
  const Anim anim = decode_webp(read_file(t / "run.webp"));
  ASSERT_TRUE(anim.ok);
  EXPECT_EQ(anim.width, canvas.width);
  EXPECT_EQ(anim.height, canvas.height);
  EXPECT_LE(std::abs(anim.width * 3 - anim.height * 4), 3);  // 4:3
  const std::vector<Expected> expected = expected_frames(shots, canvas);
  ASSERT_EQ(anim.frames.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    // A wait of N s ends at the Nth change of the seconds field: it lasts
    // N s, or one clock reading (250 ms) more when it began on a change.
    EXPECT_GE(anim.frames[i].duration_ms, expected[i].duration_ms) << "frame " << i;
    EXPECT_LE(anim.frames[i].duration_ms, expected[i].duration_ms + 250 * expected[i].clock_holds) << "frame " << i;
    if (!expected[i].rgb.empty()) {
      EXPECT_TRUE(anim.frames[i].rgb == expected[i].rgb) << "frame " << i << " differs from its snapshot";
    } else {
      // Out of range: black, with the white notice in the middle band only.
      size_t white = 0, lit_outside = 0;
      const size_t row_bytes = static_cast<size_t>(canvas.width) * 3;
      for (size_t at = 0; at < anim.frames[i].rgb.size(); at += 3) {
        const uint8_t* p = &anim.frames[i].rgb[at];
        const bool black = p[0] == 0 && p[1] == 0 && p[2] == 0;
        const int y = static_cast<int>(at / row_bytes);
        if (!black && (y < canvas.height / 3 || y > canvas.height * 2 / 3)) ++lit_outside;
        if (p[0] == 255 && p[1] == 255 && p[2] == 255) ++white;
      }
      EXPECT_GT(white, 200u) << "frame " << i;
      EXPECT_EQ(lit_outside, 0u) << "frame " << i;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Runs, CaptureRun,
                         ::testing::Values(
                             // Holds of 2 s; the 1024x768 screens are out of range on this
                             // monitor, two of them in a row with the same notice.
                             Case{"autotest_on_vga", "VGA", "M2 autotest 2", 0},
                             // Key holds; the run ends when the keys are used up, the capture all the same.
                             Case{"pause_until_keys_end", "multisync", "--keys='SPACE SPACE SPACE' M5 autotest pause",
                                  6}),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

TEST(Capture, CannotBeCreated) {
  TempDir t;
  fs::create_directories(t / "folder.webp");
  struct Bad {
    std::string option, message;
  };
  const Bad cases[] = {
      {"--capture=missing/run.webp", "vtu: missing/run.webp: cannot create the capture"},
      {"--capture=folder.webp", "vtu: folder.webp: cannot create the capture (a folder of that name is in the way)"},
  };
  for (const Bad& b : cases) {
    const Result r = run(t, "vtu", machine_arg(t) + " --clock=virtual " + b.option + " M5");
    EXPECT_EQ(r.status, 73) << b.option;
    EXPECT_TRUE(r.err.starts_with(b.message)) << r.err;
  }
}

// A run that never waits still shows a screen: the capture holds it.
TEST(Capture, RunWithoutAWait) {
  TempDir t;
  const Result r = run(t, "vtu", machine_arg(t) + " --clock=virtual --capture=run.webp M5");
  ASSERT_EQ(r.status, 0) << r.err;
  const Anim anim = decode_webp(read_file(t / "run.webp"));
  ASSERT_TRUE(anim.ok);
  ASSERT_EQ(anim.frames.size(), 1u);
  EXPECT_EQ(anim.width, 720);
  EXPECT_EQ(anim.height, 540);
  // One frame is written as a still picture: it has no duration.
}

TEST(Capture, CanvasIsTheSmallest43NothingShrinksInto) {
  struct Row {
    std::vector<CanvasSize> pictures;
    int width, height;
  };
  const Row rows[] = {
      {{{640, 480}}, 640, 480},
      {{{320, 200}, {640, 480}}, 640, 480},
      {{{720, 400}, {640, 480}}, 720, 540},
      {{{1280, 1024}, {320, 200}}, 1366, 1024},
  };
  for (const Row& r : rows) {
    const CanvasSize c = capture_canvas(r.pictures);
    EXPECT_EQ(c.width, r.width);
    EXPECT_EQ(c.height, r.height);
  }
}

}  // namespace
}  // namespace host

namespace host {
namespace {

// A run ended by SIGTERM, SIGINT or SIGHUP after a few screens: the capture
// holds every screen shown so far, each the snapshot of that screen, in a
// whole file put in place in one step (no temporary file is left), and the
// run still ends by the signal.
TEST(Capture, ARunEndedByASignalLeavesTheScreensSoFar) {
  for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(strsignal(sig));
    TempDir t;
    ASSERT_EQ(run(t, "vtu-pc", machine_arg(t) + " set monitor=multisync").status, 0);
    // Each mode is held one second of real time.
    const pid_t pid = spawn(
        {std::string(VTU_BINARY_DIR) + "/vtu", "--machine=" + (t / "m").string(), "--display=none",
         "--snapshots=" + (t / "shots").string(), "--capture=" + (t / "run.webp").string(), "M5", "autotest", "1"},
        {}, {}, {.path = (t / "err.txt").string()});
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(wait_until([&] { return numbered_pictures(t / "shots").size() >= 3; }, 30000));
    ::kill(pid, sig);
    const int raw = wait_for(pid);
    EXPECT_TRUE(WIFSIGNALED(raw) && WTERMSIG(raw) == sig) << read_file(t / "err.txt");
    std::vector<Snapshot> shots;
    std::vector<CanvasSize> sizes;
    for (const fs::path& p : numbered_pictures(t / "shots")) {
      shots.push_back(read_snapshot(p));
      sizes.push_back({shots.back().width, shots.back().height});
    }
    const Anim anim = decode_webp(read_file(t / "run.webp"));
    ASSERT_TRUE(anim.ok) << "the capture is not a whole picture";
    const std::vector<Expected> expected = expected_frames(shots, capture_canvas(sizes));
    ASSERT_GE(expected.size(), 3u);
    ASSERT_EQ(anim.frames.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
      if (!expected[i].rgb.empty()) {
        EXPECT_TRUE(anim.frames[i].rgb == expected[i].rgb) << "frame " << i;
      }
    for (const auto& e : fs::directory_iterator(t.path()))
      EXPECT_FALSE(e.path().filename().string().starts_with("run.webp.")) << e.path();
  }
}

}  // namespace
}  // namespace host
