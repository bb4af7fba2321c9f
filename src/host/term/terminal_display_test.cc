#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <thread>

#include "base/files.h"
#include "host/term/terminal.h"
#include "host/term/testing/fake_terminal.h"
#include "host/term/testing/test_frames.h"

namespace host::term {
namespace {

// A pseudo-terminal: the display writes to its slave side, the test reads
// the master side as the terminal would and types into it.
class Pty {
 public:
  Pty() {
    master_ = posix_openpt(O_RDWR | O_NOCTTY);
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) return;
    slave_ = ptsname(master_);
    winsize ws{};
    ws.ws_col = 80;
    ws.ws_row = 25;
    ioctl(master_, TIOCSWINSZ, &ws);
  }
  ~Pty() {
    if (master_ >= 0) ::close(master_);
  }
  bool ok() const { return !slave_.empty(); }
  void resize(int cols, int rows) const {
    winsize ws{};
    ws.ws_col = static_cast<unsigned short>(cols);
    ws.ws_row = static_cast<unsigned short>(rows);
    ioctl(master_, TIOCSWINSZ, &ws);
  }
  const std::string& slave() const { return slave_; }
  void type(const std::string& bytes) const {
    ASSERT_EQ(::write(master_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  // What the display sent, until it has been quiet for `quiet_ms`.
  std::string drain(int quiet_ms = 60) const {
    std::string out;
    char buf[65536];
    pollfd p{master_, POLLIN, 0};
    while (::poll(&p, 1, quiet_ms) > 0) {
      ssize_t n = ::read(master_, buf, sizeof buf);
      if (n <= 0) break;
      out.append(buf, static_cast<size_t>(n));
    }
    return out;
  }

 private:
  int master_ = -1;
  std::string slave_;
};

Getenv environment(std::map<std::string, std::string> env) {
  return [env = std::move(env)](const char* name) -> const char* {
    auto it = env.find(name);
    return it == env.end() ? nullptr : it->second.c_str();
  };
}

emu::Frame screen(const char* text, uint8_t attr = 0x1F) {
  emu::Frame f = text_frame(80, 25, 0x17);
  put_text(f, 30, 12, text, attr);
  return f;
}

class TerminalDisplayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!pty.ok()) GTEST_SKIP() << "no pseudo-terminal here";
    record = (std::filesystem::temp_directory_path() / ("vtu-record-" + std::to_string(getpid()) + ".txt")).string();
  }
  void TearDown() override { std::filesystem::remove(record); }
  std::unique_ptr<Display> open(const TerminalOptions& options) {
    std::string why;
    auto d = make_terminal_display_on(
        pty.slave(), options,
        environment({{"TERM", "xterm-256color"}, {"VTE_VERSION", "7006"}, {"COLORTERM", "truecolor"}}), &why);
    EXPECT_TRUE(d) << why;
    return d;
  }
  Pty pty;
  std::string record;
};

TEST_F(TerminalDisplayTest, ShowsTheScreenInTheAlternateScreenAndSendsNothingForAHeldOne) {
  auto d = open({});
  ASSERT_TRUE(d);
  d->present(screen("HELLO"));
  std::string bytes = pty.drain();
  EXPECT_EQ(bytes.rfind("\x1b[?1049h", 0), 0u) << "the alternate screen comes first";
  FakeTerminal term(80, 25);
  term.feed(bytes);
  EXPECT_EQ(term.row_text(12).substr(30, 5), "HELLO");
  EXPECT_EQ(term.at(30, 12).fg, ega_colours()[15]);
  EXPECT_EQ(term.at(30, 12).bg, ega_colours()[1]);
  EXPECT_EQ(term.controls, 0);
  for (int i = 0; i < 3; ++i) {
    d->present(screen("HELLO"));
    EXPECT_FALSE(d->read_key(0).has_value());
  }
  EXPECT_EQ(pty.drain(), "") << "a held screen";
  d->close();
  std::string leave = pty.drain();
  EXPECT_NE(leave.find("\x1b[?1049l"), std::string::npos);
  EXPECT_NE(leave.find("\x1b[?25h"), std::string::npos);
}

TEST_F(TerminalDisplayTest, FramesComeAtMostSixtyASecondAndNoneIsLost) {
  auto d = open({});
  ASSERT_TRUE(d);
  d->present(screen("FIRST"));
  auto start = std::chrono::steady_clock::now();
  d->present(screen("SECOND"));  // within the same frame interval
  auto took = std::chrono::steady_clock::now() - start;
  EXPECT_GE(took, std::chrono::milliseconds(10));
  FakeTerminal term(80, 25);
  term.feed(pty.drain());
  // Shown at once, though no key is read after it: a clock wait may follow.
  EXPECT_EQ(term.row_text(12).substr(30, 6), "SECOND");
  // Presenting the same screen again costs no wait at all.
  start = std::chrono::steady_clock::now();
  for (int i = 0; i < 10; ++i) d->present(screen("SECOND"));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(10));
}

// A timed read waits out its time when no key comes, and a key typed during
// it comes back at once.
TEST_F(TerminalDisplayTest, ATimedReadWaitsItsTimeOrUntilAKey) {
  auto d = open({});
  ASSERT_TRUE(d);
  d->present(screen("TIMED"));
  pty.drain();
  auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(d->read_key(120).has_value());
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(115));
  std::thread typist([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    pty.type("z");
  });
  EXPECT_EQ(d->read_key(60000), uint16_t{0x2C7A});
  typist.join();
}

TEST_F(TerminalDisplayTest, AResizeRepaintsWhileWaitingForAKey) {
  auto d = open({});
  ASSERT_TRUE(d);
  d->present(screen("SIZE"));
  pty.drain();
  pty.resize(100, 30);  // the kernel sends SIGWINCH to the foreground group: here, us
  raise(SIGWINCH);
  std::thread typist([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(80));
    pty.type("z");
  });
  EXPECT_EQ(d->read_key(-1), uint16_t{0x2C7A});
  typist.join();
  FakeTerminal term(100, 30);
  term.feed(pty.drain());
  // Centred in the larger terminal: 10 columns, 2 rows further.
  EXPECT_EQ(term.row_text(14).substr(40, 4), "SIZE");
}

TEST_F(TerminalDisplayTest, TheTimingNoticeGoesWhileTheProgramWaitsForAKey) {
  TerminalOptions options;
  options.notice_time = std::chrono::milliseconds(150);
  auto d = open(options);
  ASSERT_TRUE(d);
  emu::Frame f = screen("NOTICE");
  f.timing = {28.322, 31.469, 70.087, false};
  d->present(f);
  FakeTerminal term(80, 25);
  term.feed(pty.drain());
  EXPECT_NE(term.row_text(2).find("720x400  31.5 kHz / 70 Hz"), std::string::npos) << term.row_text(2);
  // The program waits for a key that comes long after the notice's time:
  // the notice is gone before it.
  std::string before_key;
  std::thread typist([&] {
    before_key = pty.drain(400);
    pty.type("z");
  });
  EXPECT_EQ(d->read_key(-1), uint16_t{0x2C7A});
  typist.join();
  term.feed(before_key);
  EXPECT_EQ(term.row_text(2).find("kHz"), std::string::npos) << term.row_text(2);
  EXPECT_EQ(term.row_text(2), std::string(80, ' '));
  EXPECT_EQ(term.at(60, 2).bg, ega_colours()[1]);
  EXPECT_LT(before_key.size(), 400u) << "only the notice's cells";
}

TEST_F(TerminalDisplayTest, RecordWritesTheTypedKeysAsAScript) {
  TerminalOptions options;
  options.record_file = record;
  auto d = open(options);
  ASSERT_TRUE(d);
  d->present(screen("KEYS"));
  pty.drain();
  // Up, Enter, Esc (alone, so after the timeout), Insert (no script token:
  // not passed on), y, F1.
  pty.type("\x1b[A\r");
  EXPECT_EQ(d->read_key(-1), uint16_t{0x4800});
  EXPECT_EQ(d->read_key(-1), uint16_t{0x1C0D});
  pty.type("\x1b");
  EXPECT_EQ(d->read_key(-1), uint16_t{0x011B});
  pty.type("\x1b[2~y\x1bOP");
  EXPECT_EQ(d->read_key(-1), uint16_t{0x1579});
  EXPECT_EQ(d->read_key(-1), uint16_t{0x3B00});
  d->close();
  EXPECT_EQ(base::read_file(record), "UP ENTER ESC y F1 \n");
}

TEST_F(TerminalDisplayTest, ARecordFileThatCannotBeWrittenIsReported) {
  TerminalOptions options;
  options.record_file = "/nonexistent-folder/keys.txt";
  std::string why;
  auto d = make_terminal_display_on(pty.slave(), options, environment({{"TERM", "linux"}}), &why);
  EXPECT_FALSE(d);
  EXPECT_NE(why.find("/nonexistent-folder/keys.txt"), std::string::npos) << why;
  options = {};
  options.graphics = "ascii";
  d = make_terminal_display_on(pty.slave(), options, environment({{"TERM", "linux"}}), &why);
  EXPECT_FALSE(d);
  EXPECT_NE(why.find("ascii"), std::string::npos) << why;
}

TEST_F(TerminalDisplayTest, RestoresTheTerminalModesOnClose) {
  int fd = ::open(pty.slave().c_str(), O_RDWR | O_NOCTTY);
  ASSERT_GE(fd, 0);
  termios before{};
  tcgetattr(fd, &before);
  auto d = open({});
  ASSERT_TRUE(d);
  EXPECT_FALSE(d->read_key(0).has_value());
  termios raw{};
  tcgetattr(fd, &raw);
  EXPECT_FALSE(raw.c_lflag & ICANON);
  EXPECT_FALSE(raw.c_lflag & ECHO);
  EXPECT_TRUE(raw.c_lflag & ISIG);  // ^C and ^Z keep working
  d->close();
  termios after{};
  tcgetattr(fd, &after);
  EXPECT_EQ(after.c_lflag, before.c_lflag);
  EXPECT_EQ(after.c_iflag, before.c_iflag);
  EXPECT_EQ(after.c_oflag, before.c_oflag);
  EXPECT_EQ(after.c_cflag, before.c_cflag);
  ::close(fd);
}

// Leaving puts back only what was changed: the cursor's shape when one
// was set, the title when it was set.
TEST_F(TerminalDisplayTest, LeavingPutsBackTheCursorShapeAndTitleOnlyWhenSet) {
  struct Case {
    const char* name;
    bool cursor;  // the screen shows a cursor: its shape is set
    int rows;     // 25: no spare row, the status goes to the title
  };
  for (const Case& c : {Case{"no cursor, a status row", false, 26}, Case{"a cursor, the title", true, 25}}) {
    pty.resize(80, c.rows);
    auto d = open({});
    ASSERT_TRUE(d);
    emu::Frame f = screen("HELLO");
    f.cursor_visible = c.cursor;
    StatusInfo status;
    status.awaiting = Awaiting::kKey;
    d->set_status(status);
    d->present(f);
    std::string shown = pty.drain();
    d->close();
    std::string leave = pty.drain();
    EXPECT_EQ(shown.find("\x1b[1 q") != std::string::npos || shown.find("\x1b[3 q") != std::string::npos, c.cursor)
        << c.name;
    EXPECT_EQ(leave.find("\x1b[0 q") != std::string::npos, c.cursor) << c.name;
    const bool title = c.rows == 25;
    EXPECT_EQ(shown.find("\x1b[22;2t\x1b]2;vtu \u2014 waiting for a key\x1b\\") != std::string::npos, title) << c.name;
    EXPECT_EQ(leave.find("\x1b[23;2t") != std::string::npos, title) << c.name;
  }
}

// No screen control: the screens as lines of text, the menu's chosen row
// marked, and keys typed as lines of key words; a line that names no key
// says so and asks again; an empty line is ENTER. A screen the keys typed
// ahead leave behind is not written.
TEST_F(TerminalDisplayTest, ADumbOrUnsetTermShowsTheScreensAsLinesOfText) {
  struct Case {
    std::map<std::string, std::string> env;
    const char* first_line;
  };
  const Case cases[] = {{{{"TERM", "dumb"}}, "vtu: TERM is dumb, so the screens are shown as lines of text\n"},
                        {{}, "vtu: TERM is not set, so the screens are shown as lines of text\n"}};
  for (const Case& c : cases) {
    std::string why;
    auto d = make_terminal_display_on(pty.slave(), {}, environment(c.env), &why);
    ASSERT_TRUE(d) << why;
    emu::Frame menu = screen("  MODE TEST  ", 0x70);
    put_text(menu, 30, 11, "MONITOR TYPE", 0x1F);
    StatusInfo status;
    status.awaiting = Awaiting::kKey;
    d->set_status(status);
    d->present(menu);
    EXPECT_FALSE(d->read_key(0).has_value());
    // The terminal's line discipline ends each line CR LF.
    auto lines = [](std::string s) {
      std::erase(s, '\r');
      return s;
    };
    const std::string shown = lines(pty.drain());
    EXPECT_TRUE(shown.starts_with(c.first_line)) << shown;
    EXPECT_NE(shown.find("\n-- vtu — waiting for a key\n"), std::string::npos) << shown;
    EXPECT_NE(
        shown.find("\n                                MONITOR TYPE\n>                                 MODE TEST\n"),
        std::string::npos)
        << shown;
    EXPECT_TRUE(shown.ends_with("an empty line is ENTER)> ")) << shown;
    EXPECT_EQ(shown.find('\x1b'), std::string::npos) << "no screen control";
    pty.type("DOWN enter y\n");
    EXPECT_EQ(d->read_key(1000), uint16_t{0x5000});
    d->present(screen("GONE BY"));  // typed ahead of: never written
    EXPECT_EQ(d->read_key(0), uint16_t{0x1C0D});
    EXPECT_EQ(d->read_key(0), uint16_t{0x1579});
    pty.type("FLY\n\n");
    d->present(screen("NEXT"));
    EXPECT_EQ(d->read_key(1000), uint16_t{0x1C0D});
    const std::string after = lines(pty.drain());
    EXPECT_EQ(after.find("GONE BY"), std::string::npos) << after;
    EXPECT_NE(after.find("vtu: unknown key \"FLY\"; keys are words as --keys takes them: ENTER ESC"), std::string::npos)
        << after;
    EXPECT_NE(after.find("NEXT"), std::string::npos) << after;
    d->close();
    pty.drain();
  }
}

// A forced picture protocol inside tmux: symbols when tmux passes nothing
// on, and a line that says how to turn passthrough on.
TEST_F(TerminalDisplayTest, AForcedPictureProtocolInsideTmuxWithoutPassthroughFallsBackWithAHint) {
  struct Case {
    const char* graphics;
    Passthrough pass;
    bool kitty_sent;
    bool hint;
  };
  const Case cases[] = {{"kitty", Passthrough::kOff, false, true},
                        {"kitty", Passthrough::kOn, true, false},
                        {"kitty", Passthrough::kUnknown, true, true},
                        {"symbols", Passthrough::kOff, false, false}};
  for (const Case& c : cases) {
    TerminalOptions options;
    options.graphics = c.graphics;
    options.tmux_passthrough = [&] { return c.pass; };
    options.tmux_truecolour = [] { return false; };
    std::string why;
    auto d = make_terminal_display_on(pty.slave(), options,
                                      environment({{"TERM", "tmux-256color"}, {"TMUX", "/tmp/x,1,0"}}), &why);
    ASSERT_TRUE(d) << why;
    // One colour: small enough for the pseudo-terminal's buffer.
    d->present(picture_frame(0x12, 640, 480, [](int, int) { return emu::Rgb{0xAA, 0, 0}; }));
    std::string shown = pty.drain();
    ::fflush(stderr);
    ::testing::internal::CaptureStderr();
    d->close();
    std::string err = ::testing::internal::GetCapturedStderr();
    pty.drain();
    EXPECT_EQ(shown.find("\x1bPtmux;\x1b\x1b_G") != std::string::npos, c.kitty_sent) << c.graphics;
    EXPECT_EQ(err.find("set -g allow-passthrough on") != std::string::npos, c.hint) << c.graphics << " " << err;
  }
}

// No COLORTERM and no word in terminfo: the terminal is asked before the
// first screen, and what it answers (or that it says nothing but its
// device attributes) chooses direct colours or the 256.
TEST_F(TerminalDisplayTest, WithoutColortermTheTerminalIsAskedForTrueColour) {
  struct Case {
    const char* terminal;
    std::string reply;
    bool truecolour;
  };
  const Case cases[] = {
      {"xterm (DECRQSS)", "\x1bP0+r5463\x1b\\\x1bP1$r0;48:2::1:2:3m\x1b\\\x1b[?64;1;2;6;22c", true},
      {"kitty (XTGETTCAP)", "\x1bP1+r5463=\x1b\\\x1bP0+r524742\x1b\\\x1bP1$r48:2:1:2:3m\x1b\\\x1b[?62;c", true},
      {"a 256-colour terminal", "\x1bP0+r5463\x1b\\\x1bP1$r0;48;5;16m\x1b\\\x1b[?62;22c", false},
      {"a terminal that knows none of it", "\x1b[?1;2c", false},
  };
  for (const Case& c : cases) {
    std::string why;
    TerminalOptions options;
    options.graphics = "symbols";
    auto d = make_terminal_display_on(pty.slave(), options, environment({{"TERM", "xterm-256color"}}), &why);
    ASSERT_TRUE(d) << why;
    // The terminal: it answers once the questions are all there.
    std::string asked;
    std::thread terminal([&] {
      for (int i = 0; i < 100 && asked.find("\x1b[c") == std::string::npos; ++i) asked += pty.drain(20);
      pty.type(c.reply);
    });
    d->present(screen("HELLO"));
    terminal.join();
    const std::string shown = asked + pty.drain();
    d->close();
    pty.drain();
    EXPECT_NE(asked.find("\x1bP+q5463;524742\x1b\\"), std::string::npos) << c.terminal;
    EXPECT_EQ(asked.find("\x1b_G"), std::string::npos) << c.terminal << ": the picture protocol was given";
    const size_t frame = shown.find("\x1b[c");
    ASSERT_NE(frame, std::string::npos) << c.terminal;
    const std::string after = shown.substr(frame);
    EXPECT_EQ(after.find("48;2;") != std::string::npos, c.truecolour) << c.terminal;
    EXPECT_EQ(after.find("48;5;") != std::string::npos, !c.truecolour) << c.terminal;
  }
}

}  // namespace
}  // namespace host::term
