// The monitor's on-screen display as the terminal shows it: the timing
// notice after a new signal and its end, and "Out of range" in place of the
// picture, through the renderer into a small model terminal.
#include "host/term/osd.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "host/term/renderer.h"
#include "host/term/testing/fake_terminal.h"
#include "host/term/testing/test_frames.h"

namespace host::term {
namespace {

using Clock = Renderer::Clock;
using std::chrono::milliseconds;

constexpr emu::MonitorTiming kVgaText{28.322, 31.469, 70.087, false};
constexpr emu::MonitorTiming kVga480{25.175, 31.469, 59.94, false};

Caps caps_for(Graphics g) {
  Caps caps;
  caps.truecolour = true;
  caps.graphics = g;
  caps.graphics_known = true;
  return caps;
}

emu::Frame menu(emu::MonitorTiming timing = kVgaText) {
  emu::Frame f = text_frame(80, 25, 0x1F);
  put_text(f, 2, 1, "Norvane Mode Test Utility", 0x1E);
  put_text(f, 60, 2, "All rights reserved.", 0x1F);
  f.cursor_visible = true;
  f.cursor_col = 70;
  f.cursor_row = 2;  // under the notice
  f.timing = timing;
  return f;
}

// Mode 12h's bars, or another mode's picture of the same kind.
emu::Frame bars(uint16_t mode = 0x12, emu::MonitorTiming timing = kVga480, int width = 640, int height = 480) {
  const auto ega = ega_colours();
  emu::Frame f = picture_frame(mode, width, height, [&](int x, int) { return ega[x * 16 / width]; });
  f.timing = timing;
  return f;
}

emu::Frame out_of_range(emu::Frame f, emu::MonitorTiming timing) {
  f.timing = timing;
  f.in_range = false;
  return f;
}

// A renderer on a model terminal, its clock moved by hand; counts the
// pictures it encodes.
struct Monitor {
  int pngs = 0;
  Renderer renderer;
  FakeTerminal term;
  std::string last;
  Clock::time_point now = Clock::time_point{} + std::chrono::hours(1);

  explicit Monitor(Graphics g = Graphics::kSymbols, int cols = 80, int height = 25)
      : renderer(caps_for(g),
                 [this](const emu::Frame& f) {
                   ++pngs;
                   return "PNG " + std::to_string(f.width) + "x" + std::to_string(f.height);
                 }),
        term(cols, height) {
    renderer.resize(cols, height);
  }
  void show(const emu::Frame& f) {
    renderer.show(f, now);
    flush();
  }
  void wait(milliseconds ms) {
    now += ms;
    renderer.expire(now);
    flush();
  }
  void flush() {
    last.clear();
    renderer.flush(last);
    term.feed(last);
  }
  std::string screen() const { return term.screen_text(); }
  bool shows(const std::string& text) const { return screen().find(text) != std::string::npos; }
};

// The framed notice "│  TEXT  │" as one row reads it.
std::string framed(const std::string& text) { return "│  " + text + "  │"; }

TEST(OnScreenDisplay, TheTimingNoticeShowsAfterEachNewSignalAndGoesAfterTwoSeconds) {
  Monitor m;
  m.show(menu());
  // The first frame: the notice, framed, at the top right of the screen.
  const std::string notice = "720x400  31.5 kHz / 70 Hz";
  EXPECT_EQ(m.term.row_text(2).substr(47), framed(notice) + "d.") << m.screen();
  std::string top = "┌";
  for (int i = 0; i < 29; ++i) top += "─";
  EXPECT_EQ(m.term.row_text(1).substr(47), top + "┐  ");
  EXPECT_EQ(m.term.at(52, 2).fg, (emu::Rgb{0xFF, 0xFF, 0xFF}));
  EXPECT_EQ(m.term.at(52, 2).bg, (emu::Rgb{0x55, 0x55, 0x55}));
  EXPECT_FALSE(m.term.cursor_visible) << "the cursor under the notice";
  EXPECT_EQ(m.renderer.notice_due(), m.now + std::chrono::seconds(2));

  m.wait(milliseconds(1990));
  EXPECT_EQ(m.last, "") << "still up just before its time";
  EXPECT_TRUE(m.shows(framed(notice)));
  m.wait(milliseconds(10));
  EXPECT_FALSE(m.shows(notice)) << m.screen();
  EXPECT_EQ(m.renderer.notice_due(), Clock::time_point::max());
  // Exactly the screen as the program drew it, cursor included.
  Monitor plain;
  plain.renderer.set_notice_time({});
  plain.show(menu());
  EXPECT_EQ(m.screen(), plain.screen());
  EXPECT_TRUE(m.term.cursor_visible);
  EXPECT_EQ(m.term.cursor_col, 70);
  EXPECT_EQ(m.term.cursor_row, 2);
  // Only the notice's cells went out again: far less than the screen.
  EXPECT_LT(m.last.size(), 3u * 31 * 6) << m.last.size() << " bytes";

  // A mode change: a new notice over the picture.
  m.show(bars());
  EXPECT_TRUE(m.shows(framed("640x480  31.5 kHz / 60 Hz"))) << m.screen();
  m.wait(milliseconds(2000));
  EXPECT_FALSE(m.shows("640x480")) << m.screen();
}

TEST(OnScreenDisplay, OnlyANewSignalBringsTheNoticeBack) {
  struct Case {
    const char* what;
    emu::Frame next;
    bool notice;
  };
  emu::Frame moved = menu();
  put_text(moved, 10, 10, "MOVED", 0x70);
  emu::Frame near = menu({28.3, 31.46, 70.04, false});  // the same when rounded
  emu::Frame faster = menu({35.5, 37.9, 85.0, false});
  emu::Frame interlaced = menu(kVgaText);
  interlaced.timing.interlaced = true;
  emu::Frame other_mode = menu();
  other_mode.mode = 0x07;
  emu::Frame taller = text_frame(80, 30, 0x1F);
  taller.width = 720;
  taller.height = 480;
  taller.timing = kVgaText;
  const Case cases[] = {
      {"the same frame", menu(), false},
      {"new cells", moved, false},
      {"a rate that rounds the same", near, false},
      {"another rate", faster, true},
      {"interlace", interlaced, true},
      {"another mode, same timing", other_mode, true},
      {"another resolution", taller, true},
  };
  for (const Case& c : cases) {
    Monitor m(Graphics::kSymbols, 80, 30);
    m.show(menu());
    m.wait(milliseconds(2500));
    ASSERT_FALSE(m.shows("kHz")) << c.what;
    m.show(c.next);
    EXPECT_EQ(m.shows("kHz /"), c.notice) << c.what << "\n" << m.screen();
    if (c.what == std::string("the same frame")) {
      EXPECT_EQ(m.last, "") << c.what;
    }
  }
  // The same picture on a new signal: the notice's cells, no new conversion.
  Monitor m(Graphics::kSymbols, 80, 30);
  m.show(menu());
  m.wait(milliseconds(2500));
  m.show(faster);
  EXPECT_TRUE(m.shows(framed("720x400  37.9 kHz / 85 Hz"))) << m.screen();
  EXPECT_LT(m.last.size(), 3u * 31 * 6);
}

TEST(OnScreenDisplay, OutOfRangeShowsOnlyTheBoxUntilASignalInRangeArrives) {
  for (Graphics g : {Graphics::kSymbols, Graphics::kKitty, Graphics::kSixel}) {
    SCOPED_TRACE(static_cast<int>(g));
    Monitor m(g);
    m.show(bars());
    m.wait(milliseconds(2500));
    const size_t apc = m.term.apc.size(), dcs = m.term.dcs.size();
    const int pngs = m.pngs;
    m.show(out_of_range(bars(0x101, {31.5, 37.9, 71.0, false}), {31.5, 37.861, 71.3, false}));
    const std::string box = "Out of range  H 37.9 kHz  V 71 Hz";
    // Centred: 39 columns and 3 rows in the middle of 80x25.
    EXPECT_EQ(m.term.row_text(12).substr(20), framed(box) + std::string(21, ' ')) << m.screen();
    EXPECT_EQ(m.term.row_text(11).substr(20, 9), "┌──");
    EXPECT_EQ(m.term.row_text(13).substr(20, 9), "└──");
    EXPECT_EQ(m.pngs, pngs) << "no picture encoded";
    EXPECT_EQ(m.term.dcs.size(), dcs) << "no sixel sent";
    if (g == Graphics::kKitty) {
      ASSERT_EQ(m.term.apc.size(), apc + 1);
      EXPECT_NE(m.term.apc.back().find("a=d,d=I"), std::string::npos) << "the picture is taken off";
    } else {
      EXPECT_EQ(m.term.apc.size(), apc);
    }
    // Black everywhere but the box.
    int coloured = 0;
    for (int r = 0; r < 25; ++r)
      for (int c = 0; c < 80; ++c)
        if (!(m.term.at(c, r).bg == emu::Rgb{}) && (r < 11 || r > 13 || c < 20 || c >= 59)) ++coloured;
    EXPECT_EQ(coloured, 0) << m.screen();
    EXPECT_FALSE(m.term.cursor_visible);
    EXPECT_EQ(m.renderer.notice_due(), Clock::time_point::max()) << "no timing notice out of range";

    // What the signal carries changes: the monitor still shows its box alone.
    emu::Frame next = out_of_range(bars(0x101, {31.5, 37.9, 71.0, false}, 800, 600), {31.5, 37.861, 71.3, false});
    m.show(next);
    EXPECT_EQ(m.last, "");
    // A text mode the monitor syncs to: the screen and its notice come back.
    m.show(menu());
    EXPECT_TRUE(m.shows("Norvane Mode Test Utility")) << m.screen();
    EXPECT_FALSE(m.shows("Out of range"));
    EXPECT_TRUE(m.shows(framed("720x400  31.5 kHz / 70 Hz")));
    // And a picture again, sent as before.
    m.show(bars());
    EXPECT_FALSE(m.shows("Out of range"));
    if (g == Graphics::kSymbols) {
      EXPECT_EQ(m.term.at(70, 20).bg, ega_colours()[15]) << m.screen();
    } else if (g == Graphics::kKitty) {
      EXPECT_EQ(m.pngs, pngs + 1);
    } else {
      EXPECT_EQ(m.term.dcs.size(), dcs + 1);
    }
  }
}

// Where the notice lies on a kitty picture, the picture is placed around
// it from the image already sent, and whole again afterwards.
TEST(OnScreenDisplay, AKittyPictureMakesRoomForTheNoticeWithoutBeingSentAgain) {
  Monitor m(Graphics::kKitty);
  m.show(menu());
  m.wait(milliseconds(2500));
  m.show(bars());
  // 80x25 cells at 2:1 take a 4:3 picture as 67x25 from column 6; the
  // notice "640x480  31.5 kHz / 60 Hz" (31 columns) at columns 40-70, rows 1-3.
  EXPECT_EQ(m.pngs, 1);
  std::vector<std::string> cmds(m.term.apc.begin(), m.term.apc.end());
  ASSERT_GE(cmds.size(), 6u);
  EXPECT_EQ(cmds[0].rfind("Ga=T,f=100,t=d,q=2,C=1,i=1,p=1,c=67,r=25,", 0), 0u) << cmds[0];
  const std::string placed[] = {
      "Ga=p,q=2,C=1,i=1,p=2,x=0,y=0,w=640,h=19,c=67,r=1",     // above
      "Ga=p,q=2,C=1,i=1,p=3,x=0,y=76,w=640,h=404,c=67,r=21",  // below
      "Ga=p,q=2,C=1,i=1,p=4,x=0,y=19,w=324,h=57,c=34,r=3",    // left of it
      "Ga=p,q=2,C=1,i=1,p=5,x=620,y=19,w=20,h=57,c=2,r=3",    // right of it
      "Ga=d,d=i,q=2,i=1,p=1",                                 // then the whole goes
  };
  for (size_t i = 0; i < 5; ++i) EXPECT_EQ(cmds[cmds.size() - 5 + i], placed[i]) << i;
  EXPECT_TRUE(m.shows(framed("640x480  31.5 kHz / 60 Hz"))) << m.screen();
  EXPECT_EQ(m.term.row_text(2).substr(40), framed("640x480  31.5 kHz / 60 Hz") + std::string(9, ' '));

  const size_t before = m.term.apc.size();
  m.wait(milliseconds(2000));
  EXPECT_FALSE(m.shows("kHz"));
  EXPECT_EQ(m.pngs, 1) << "not encoded again";
  ASSERT_EQ(m.term.apc.size(), before + 5);
  EXPECT_EQ(m.term.apc[before], "Ga=p,q=2,C=1,i=1,p=1,x=0,y=0,w=640,h=480,c=67,r=25");
  for (uint32_t p = 2; p <= 5; ++p) EXPECT_EQ(m.term.apc[before + p - 1], "Ga=d,d=i,q=2,i=1,p=" + std::to_string(p));
  EXPECT_LT(m.last.size(), 1000u);
}

// A sixel's pixels replace the cells they cover: the notice's cells go on
// top after the picture, and afterwards a small sixel of the piece they
// covered is drawn in their place.
TEST(OnScreenDisplay, ASixelPictureGetsTheNoticesPieceBackAsASmallSixel) {
  Monitor m(Graphics::kSixel);
  m.show(menu());
  m.wait(milliseconds(2500));
  m.show(bars());
  ASSERT_EQ(m.term.dcs.size(), 1u);
  const std::string notice = framed("640x480  31.5 kHz / 60 Hz");
  const size_t picture_at = m.last.find("\x1bP0;1;0q");
  const size_t notice_at = m.last.rfind("640x480");
  ASSERT_NE(picture_at, std::string::npos);
  EXPECT_GT(notice_at, picture_at) << "the notice comes after the picture";
  EXPECT_TRUE(m.shows(notice)) << m.screen();

  m.wait(milliseconds(2000));
  ASSERT_EQ(m.term.dcs.size(), 2u);
  // The box: 31x3 cells of 10x20 pixels at column 39, row 1 of a picture
  // at column 8 (a sixel leaves the last row free: 64x24 cells).
  EXPECT_EQ(m.term.dcs[1].substr(0, 19), "0;1;0q\"1;1;310;60#0") << m.term.dcs[1].substr(0, 30);
  EXPECT_NE(m.last.find("\x1b[2;40H\x1bP0;1;0q"), std::string::npos) << "drawn where the box was";
  EXPECT_FALSE(m.shows("kHz"));
  EXPECT_LT(m.last.size(), m.term.dcs[0].size()) << "a piece, not the picture";
}

}  // namespace
}  // namespace host::term
