// End-to-end tests of the terminal display: vtu runs in a pane of a private
// tmux server; the tests type keys with send-keys and read the screen with
// capture-pane -e, as a person at that terminal would see it.
//
//   vtu_tmux_test VTU menu|signals|signal_table|graphics|monitor|idle|small|text|plain|titles
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "test_support/helpers.h"

namespace {

using namespace test_support;

struct Rgb {
  int r = -1, g = -1, b = -1;  // -1: the terminal's default colour
  bool operator==(const Rgb&) const = default;
  bool operator<(const Rgb& o) const { return std::tie(r, g, b) < std::tie(o.r, o.g, o.b); }
  std::string str() const { return "(" + std::to_string(r) + "," + std::to_string(g) + "," + std::to_string(b) + ")"; }
};

// clang-format off
const std::array<Rgb, 16> kEga = {{{0, 0, 0}, {0, 0, 170}, {0, 170, 0}, {0, 170, 170},
                                   {170, 0, 0}, {170, 0, 170}, {170, 85, 0}, {170, 170, 170},
                                   {85, 85, 85}, {85, 85, 255}, {85, 255, 85}, {85, 255, 255},
                                   {255, 85, 85}, {255, 85, 255}, {255, 255, 85}, {255, 255, 255}}};
// clang-format on

struct PaneCell {
  std::string ch;  // UTF-8
  Rgb fg, bg;
};
using Grid = std::vector<std::vector<PaneCell>>;

std::string run(const std::string& cmd) {
  std::string out;
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return out;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  pclose(p);
  return out;
}

// One private tmux server with one pane running vtu on a fresh machine.
class Pane {
 public:
  // With `job_shell` vtu runs from an interactive bash with job control,
  // its commands typed at the prompt; else from a script, after `setup`
  // (a command line, @DIR@ standing for the pane's directory).
  Pane(const std::string& vtu, int cols, int rows, const std::string& options = "", bool job_shell = false,
       bool truecolour = true, const std::string& setup = "")
      : job_shell_(job_shell) {
    std::string colour = truecolour ? " -e COLORTERM=truecolor" : "";
    char tmpl[] = "/tmp/vtu-tmux-XXXXXX";
    dir_ = mkdtemp(tmpl);
    sock_ = "vtu-test-" + std::to_string(getpid()) + "-" + std::to_string(++count_);
    std::ofstream(dir_ + "/tmux.conf") << "set -g status off\nset -g default-terminal tmux-256color\n"
                                          "set -g escape-time 0\nset -g history-limit 50000\n";
    std::string before = "stty -a > " + dir_ + "/stty.before; echo $$ > " + dir_ + "/shell.pid";
    std::string opts = options, first = setup;
    for (size_t at; (at = opts.find("@DIR@")) != std::string::npos;) opts.replace(at, 5, dir_);
    for (size_t at; (at = first.find("@DIR@")) != std::string::npos;) first.replace(at, 5, dir_);
    std::string command = shell_quote(vtu) + " --machine=" + dir_ + "/machine " + opts;
    after_ = "echo $? > " + dir_ + "/rc.tmp; stty -a > " + dir_ + "/stty.after; mv " + dir_ + "/rc.tmp " + dir_ +
             "/rc; echo VTU-HAS-ENDED";
    std::string size = " -x " + std::to_string(cols) + " -y " + std::to_string(rows);
    if (job_shell) {
      tmux("-f " + dir_ + "/tmux.conf new-session -d" + size + colour +
           " -e PS1='$ ' 'bash --norc --noprofile --noediting -i'");
      type(before);
      type(command);
    } else {
      std::ofstream(dir_ + "/run.sh") << before << "\n"
                                      << first << "\n"
                                      << command << "\n"
                                      << after_ << "\nexec sleep 600\n";
      tmux("-f " + dir_ + "/tmux.conf new-session -d" + size + colour + " 'sh " + dir_ + "/run.sh'");
    }
  }
  /// Types a command line at the shell's prompt.
  void type(const std::string& line) const {
    tmux("send-keys -l " + shell_quote(line));
    tmux("send-keys Enter");
  }
  /// After vtu: the shell notes how it ended (a script does so by itself).
  void finish() const {
    if (job_shell_) type(after_);
  }
  ~Pane() {
    tmux("kill-server");
    run("rm -rf " + shell_quote(dir_));
  }

  std::string tmux(const std::string& args) const { return run("tmux -L " + sock_ + " " + args + " 2>&1"); }
  void keys(const std::string& keys) const { tmux("send-keys " + keys); }
  std::string text() const { return tmux("capture-pane -p -N"); }
  /// Everything the pane showed, the lines scrolled off too.
  std::string history() const { return tmux("capture-pane -p -N -S -100000"); }
  bool shows(const std::string& s) const { return text().find(s) != std::string::npos; }
  bool wait_for(const std::string& s, int timeout_ms = 10000) const {
    return wait_until([&] { return shows(s); }, timeout_ms);
  }
  std::string format(const std::string& f) const {
    std::string v = tmux("display-message -p '" + f + "'");
    while (!v.empty() && (v.back() == '\n')) v.pop_back();
    return v;
  }
  const std::string& dir() const { return dir_; }
  bool ended() const {
    if (job_shell_) return vtu_pid() <= 0;  // the shell's job is gone
    return access((dir_ + "/rc").c_str(), F_OK) == 0;
  }
  int rc() const { return std::atoi(read_file(dir_ + "/rc").c_str()); }
  std::string stty_before() const { return read_file(dir_ + "/stty.before"); }
  std::string stty_after() const { return read_file(dir_ + "/stty.after"); }
  std::string stty_now() const { return run("stty -a < " + format("#{pane_tty}")); }
  // vtu is the only child of the pane's shell.
  int vtu_pid() const {
    std::string shell = read_file(dir_ + "/shell.pid");
    while (!shell.empty() && shell.back() == '\n') shell.pop_back();
    return std::atoi(run("pgrep -P " + shell + " | head -1").c_str());
  }

  Grid cells() const { return parse(tmux("capture-pane -p -e -N")); }

 private:
  static void sgr(const std::string& params, Rgb* fg, Rgb* bg) {
    std::vector<int> v(1, 0);
    for (char c : params) {
      if (c == ';')
        v.push_back(0);
      else if (c >= '0' && c <= '9')
        v.back() = v.back() * 10 + (c - '0');
    }
    for (size_t k = 0; k < v.size(); ++k) {
      int n = v[k];
      if ((n == 38 || n == 48) && k + 4 < v.size() && v[k + 1] == 2) {
        (n == 38 ? *fg : *bg) = Rgb{v[k + 2], v[k + 3], v[k + 4]};
        k += 4;
      } else if ((n == 38 || n == 48) && k + 2 < v.size() && v[k + 1] == 5) {
        (n == 38 ? *fg : *bg) = Rgb{1000 + v[k + 2], 0, 0};  // an indexed colour: never expected
        k += 2;
      } else if (n == 0) {
        *fg = *bg = Rgb{};
      } else if (n == 39) {
        *fg = Rgb{};
      } else if (n == 49) {
        *bg = Rgb{};
      } else if ((n >= 30 && n <= 37) || (n >= 90 && n <= 97)) {
        *fg = Rgb{2000 + n, 0, 0};
      } else if ((n >= 40 && n <= 47) || (n >= 100 && n <= 107)) {
        *bg = Rgb{2000 + n, 0, 0};
      }
    }
  }

  static Grid parse(const std::string& capture) {
    Grid grid;
    Rgb fg, bg;
    std::istringstream in(capture);
    std::string line;
    while (std::getline(in, line)) {
      std::vector<PaneCell> row;
      for (size_t i = 0; i < line.size();) {
        if (line[i] == '\x1b' && i + 1 < line.size() && line[i + 1] == '[') {
          size_t end = i + 2;
          while (end < line.size() && !(line[end] >= 0x40 && line[end] <= 0x7E)) ++end;
          if (end < line.size() && line[end] == 'm') sgr(line.substr(i + 2, end - i - 2), &fg, &bg);
          i = end + 1;
          continue;
        }
        unsigned char b = static_cast<unsigned char>(line[i]);
        size_t len = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
        row.push_back(PaneCell{line.substr(i, len), fg, bg});
        i += len;
      }
      grid.push_back(std::move(row));
    }
    return grid;
  }

  bool job_shell_;
  std::string dir_, sock_, after_;
  static inline int count_ = 0;
};

std::string row_text(const Grid& g, size_t r) {
  std::string s;
  if (r < g.size())
    for (const PaneCell& c : g[r]) s += c.ch;
  return s;
}

// The colour a cell shows: its background when blank, else its foreground.
Rgb shown(const PaneCell& c) { return c.ch == " " ? c.bg : c.fg; }

// The row of the menu whose cells are highlighted (black on light grey).
int highlighted_row(const Grid& g, const std::string& must_contain) {
  for (size_t r = 0; r < g.size(); ++r) {
    std::string t = row_text(g, r);
    if (t.find(must_contain) == std::string::npos) continue;
    for (const PaneCell& c : g[r])
      // Light grey and black, exactly or as the 256 colours have them (248, 16).
      if (c.ch != " " && c.ch != "\xe2\x96\x93" && (c.bg == kEga[7] || c.bg == Rgb{1248, 0, 0}) &&
          (c.fg == kEga[0] || c.fg == Rgb{1016, 0, 0}))
        return static_cast<int>(r);
  }
  return -1;
}

// Ends vtu the way a person would: Esc until it ends, answering the
// AUTOEXEC question with "n".
void leave_with_esc(const Pane& p) {
  for (int i = 0; i < 12 && !p.ended(); ++i) {
    if (p.shows("AUTOEXEC.BAT"))
      p.keys("n");
    else
      p.keys("Escape");
    wait_until([&] { return p.ended(); }, 400);
  }
  check(wait_until([&] { return p.ended(); }), "vtu did not end on Esc");
}

void check_terminal_restored(const Pane& p, int want_rc) {
  p.finish();
  check(wait_until([&] { return p.shows("VTU-HAS-ENDED"); }), "the shell did not get the terminal back");
  check(p.rc() == want_rc, "exit status " + std::to_string(p.rc()) + ", want " + std::to_string(want_rc));
  check(p.stty_after() == p.stty_before(), "stty -a differs after vtu:\n" + p.stty_before() + "---\n" + p.stty_after());
  check(p.format("#{alternate_on}") == "0", "still in the alternate screen");
  check(p.format("#{cursor_flag}") == "1", "the cursor is still hidden");
}

// The row of the Monitor Type list that is highlighted (black on light
// grey): exactly one is.
int the_highlighted_row(const Grid& g) {
  int lit = -1, lit_rows = 0;
  for (const char* name : {"VGA", "8514", "Multi_Scan", "Multifrequency", "VESA", "Advanced"}) {
    int r = highlighted_row(g, name);
    if (r >= 0 && r != lit) {
      lit = r;
      ++lit_rows;
    }
  }
  check(lit_rows == 1, "highlighted rows: " + std::to_string(lit_rows));
  return lit;
}

// The colours on the screen: of the letters that are not blanks, and of
// every cell's paper.
std::set<Rgb> colours_of(const Grid& g) {
  std::set<Rgb> colours;
  for (const auto& row : g)
    for (const PaneCell& c : row) {
      if (c.ch != " ") colours.insert(c.fg);
      colours.insert(c.bg);
    }
  return colours;
}

// Every colour on the screen is one of the 16 text colours, exactly.
void check_text_colours(const Grid& g) {
  for (const Rgb& c : colours_of(g)) {
    bool ega = false;
    for (const Rgb& e : kEga) ega = ega || c == e;
    check(ega || c == Rgb{}, "a colour not of the 16: " + c.str());
  }
}

void check_replay(const Pane& p, const std::string& vtu);

void test_menu(const std::string& vtu) {
  current_case = "menu";
  Pane p(vtu, 80, 25, "--record=@DIR@/keys.txt");
  check(p.wait_for("MONITOR TYPE"), "no main menu:\n" + p.text());
  p.keys("Enter");
  check(p.wait_for("(640x480)"), "no Monitor Type list:\n" + p.text());
  // The monitor's timing notice of the first frame lies over the frame's
  // top right corner for its two seconds.
  check(wait_until([&] { return !p.shows(" kHz / "); }, 4000), "the timing notice stays:\n" + p.text());
  Grid g = p.cells();
  std::string all = p.text();
  for (const char* frame : {"╔", "═", "╗", "║", "╚", "╝"})
    check(all.find(frame) != std::string::npos, std::string("no ") + frame + " in the pane");
  check(p.format("#{alternate_on}") == "1", "not in the alternate screen");
  const int lit = the_highlighted_row(g);
  check_text_colours(g);
  // Down moves the highlight one row down.
  p.keys("Down");
  int moved = -1;
  wait_until(
      [&] {
        moved = highlighted_row(p.cells(), "");
        return moved != lit;
      },
      3000);
  check(moved == lit + 1, "the highlight went from row " + std::to_string(lit) + " to " + std::to_string(moved));
  // Too small a terminal shows a notice; the screen comes back when it grows.
  p.tmux("resize-window -x 59 -y 19");
  check(p.wait_for("Enlarge the window to see it."), "no notice in a 59x19 terminal:\n" + p.text());
  p.tmux("resize-window -x 80 -y 25");
  check(p.wait_for("(640x480)"), "the screen did not come back at 80x25:\n" + p.text());
  check(highlighted_row(p.cells(), "") == moved, "the highlight is not where it was");
  leave_with_esc(p);
  check_terminal_restored(p, 0);
  check_replay(p, vtu);
}

// The keys typed, as a script that replays the session on a fresh machine.
void check_replay(const Pane& p, const std::string& vtu) {
  current_case = "record";
  std::string script = read_file(p.dir() + "/keys.txt");
  check(script.rfind("ENTER DOWN ESC", 0) == 0, "recorded: " + script);
  std::string replay = run(shell_quote(vtu) + " --machine=" + p.dir() + "/replay --display=none --keys=@" + p.dir() +
                           "/keys.txt >/dev/null 2>" + p.dir() + "/replay.err; echo $?");
  check(std::atoi(replay.c_str()) == 0, "the replay ended with " + replay + read_file(p.dir() + "/replay.err"));
  // machine.txt ends with the number of the commit and the PID of its run.
  auto without_commit_line = [](std::string text) {
    size_t at = text.find("\n# commit ");
    return at == std::string::npos ? text : text.substr(0, at + 1);
  };
  for (const char* file : {"/c/AUTOEXEC.BAT", "/machine.txt"}) {
    std::string live = without_commit_line(read_file(p.dir() + "/machine" + file));
    check(!live.empty(), std::string("no ") + file);
    check(without_commit_line(read_file(p.dir() + "/replay" + file)) == live,
          std::string("the replay left another ") + file);
  }
}

// Without COLORTERM the colours come from the 256-colour cube and grey
// ramp, never from the 16 entries a terminal theme recolours.
void test_menu_256(const std::string& vtu) {
  current_case = "menu, 256 colours";
  Pane p(vtu, 80, 25, "", false, false);
  check(p.wait_for("MONITOR TYPE"), "no main menu:\n" + p.text());
  p.keys("Enter");
  check(p.wait_for("(640x480)"), "no Monitor Type list:\n" + p.text());
  std::set<int> indices;
  for (const auto& row : p.cells())
    for (const PaneCell& c : row)
      for (const Rgb& col : c.ch == " " ? std::vector<Rgb>{c.bg} : std::vector<Rgb>{c.fg, c.bg}) {
        if (col == Rgb{}) continue;
        check(col.r >= 1016 && col.r < 1256, "a colour not from 16-255: " + col.str());
        indices.insert(col.r - 1000);
      }
  check(indices.count(16) && indices.count(34) && indices.count(248),
        "black (16), green (34) or light grey (248) is missing");
  leave_with_esc(p);
  check_terminal_restored(p, 0);
}

// The colour of a 256-colour index of the cube or the grey ramp.
Rgb colour_of_index(int n) {
  static constexpr int kLevels[6] = {0, 95, 135, 175, 215, 255};
  if (n >= 232) return Rgb{8 + 10 * (n - 232), 8 + 10 * (n - 232), 8 + 10 * (n - 232)};
  n -= 16;
  return Rgb{kLevels[n / 36], kLevels[n / 6 % 6], kLevels[n % 6]};
}

bool open_colour_test(const Pane& p, const std::string& mode_row);

// Mode 13h's 256 colours in a plain 256-colour tmux, no COLORTERM: the
// colours come from the cube and the grey ramp, and the grid's hues stay
// hues (before, the dark greyish rings turned grey: 73 colours of hue
// showed; now 110).
void test_grid_256(const std::string& vtu) {
  current_case = "mode 13h in 256 colours";
  Pane p(vtu, 160, 50, "", false, false);
  check(p.wait_for("MODE TEST"), "no main menu:\n" + p.text());
  p.keys("Down");
  p.keys("Enter");
  check(p.wait_for("Resolution"), "no Mode Test list:\n" + p.text());
  if (!open_colour_test(p, "  13  Graphic")) return fail("mode 13h's colour test did not open:\n" + p.text());
  std::this_thread::sleep_for(std::chrono::milliseconds(2500));  // the timing notice has gone
  std::set<int> hues, greys;
  for (const auto& row : p.cells())
    for (const PaneCell& c : row)
      for (const Rgb& col : c.ch == " " ? std::vector<Rgb>{c.bg} : std::vector<Rgb>{c.fg, c.bg}) {
        if (col == Rgb{}) continue;
        check(col.r >= 1016 && col.r < 1256, "a colour not from 16-255: " + col.str());
        const Rgb rgb = colour_of_index(col.r - 1000);
        (rgb.r == rgb.g && rgb.g == rgb.b ? greys : hues).insert(col.r - 1000);
      }
  std::printf("mode 13h in 256 colours: %zu colours of hue, %zu greys\n", hues.size(), greys.size());
  check(hues.size() >= 95, std::to_string(hues.size()) + " colours of hue show");
  check(greys.size() <= 24, std::to_string(greys.size()) + " greys show");  // the grid's 16, black, white, blends
  p.keys("Escape");
  check(p.wait_for("SHOW COLOR BAR"), "the text screen did not come back:\n" + p.text());
  leave_with_esc(p);
  check_terminal_restored(p, 0);
}

// The CPU time (clock ticks) and the voluntary context switches (the times a
// thread went to sleep and was woken) of a process, all its threads summed.
struct Usage {
  long ticks = -1;
  long wakeups = 0;
};
Usage usage_of(int pid) {
  Usage u;
  std::string stat = read_file("/proc/" + std::to_string(pid) + "/stat");
  size_t close = stat.rfind(')');
  if (close == std::string::npos) return u;
  std::istringstream fields(stat.substr(close + 2));
  std::string field;
  long utime = 0, stime = 0;
  for (int i = 3; fields >> field; ++i) {
    if (i == 14) utime = std::atol(field.c_str());
    if (i == 15) {
      stime = std::atol(field.c_str());
      break;
    }
  }
  u.ticks = utime + stime;
  std::error_code ec;
  for (const auto& task : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec)) {
    std::istringstream status(read_file(task.path().string() + "/status"));
    std::string line;
    while (std::getline(status, line)) {
      if (line.rfind("voluntary_ctxt_switches:", 0) == 0) u.wakeups += std::atol(line.c_str() + 24);
    }
  }
  return u;
}

// A menu that waits for a key sleeps: over a few seconds it takes next to no
// CPU and is woken a few times a second at most (the blink of the screen).
// The bounds are loose: before the key source waited, a menu was woken about
// 190 times a second.
void check_idle(const Pane& p, const std::string& where) {
  int pid = p.vtu_pid();
  check(pid > 0, "no vtu process");
  if (pid <= 0) return;
  std::this_thread::sleep_for(std::chrono::milliseconds(2500));  // the timing notice has gone
  Usage before = usage_of(pid);
  constexpr int kSeconds = 3;
  std::this_thread::sleep_for(std::chrono::seconds(kSeconds));
  Usage after = usage_of(pid);
  check(before.ticks >= 0 && after.ticks >= 0, "no /proc figures for vtu");
  long ticks = after.ticks - before.ticks, wakeups = after.wakeups - before.wakeups;
  std::printf("%s: %ld clock ticks, %ld wake-ups in %d s\n", where.c_str(), ticks, wakeups, kSeconds);
  check(ticks <= 10,
        where + ": " + std::to_string(ticks) + " clock ticks of CPU in " + std::to_string(kSeconds) + " s");
  check(wakeups <= 20 * kSeconds,
        where + ": woken " + std::to_string(wakeups) + " times in " + std::to_string(kSeconds) + " s");
}

void test_idle(const std::string& vtu) {
  current_case = "idle";
  Pane p(vtu, 80, 25);
  check(p.wait_for("MONITOR TYPE"), "no main menu:\n" + p.text());
  check_idle(p, "the main menu");
  p.keys("Down Enter");
  check(p.wait_for("Graphic"), "no Mode Test list:\n" + p.text());
  check_idle(p, "the Mode Test list");
  p.keys("Escape");
  leave_with_esc(p);
  check_terminal_restored(p, 0);
}

// SIGSTOP gives no warning: the shell takes the terminal back in its own
// modes and writes on vtu's screen. After SIGCONT and fg the terminal is in
// vtu's modes again (stty -a as before the stop), the screen is repainted
// and a lone Esc acts at once. Regression: vtu ran on in line mode with
// echo, and Esc did nothing until Enter.
void test_stop_and_continue(const std::string& vtu) {
  current_case = "SIGSTOP, SIGCONT";
  Pane p(vtu, 80, 25, "", true);
  check(p.wait_for("MONITOR TYPE"), "no main menu:\n" + p.text());
  int pid = p.vtu_pid();
  if (pid <= 0) return fail("no vtu process");
  const std::string running = p.stty_now();
  check(running != p.stty_before(), "vtu does not seem to have the terminal in its own modes");
  kill(pid, SIGSTOP);
  check(p.wait_for("Stopped"), "the shell did not see the stop:\n" + p.text());
  check(wait_until([&] { return p.stty_now() != running; }), "stopped, but the shell kept vtu's modes");
  kill(pid, SIGCONT);
  p.type("fg");
  check(wait_until([&] { return p.stty_now() == running; }),
        "continued, but stty -a differs from before the stop:\n" + p.stty_now() + "\nbefore:\n" + running);
  check(p.wait_for("MONITOR TYPE"), "continued, but the menu was not repainted:\n" + p.text());
  check(wait_until([&] { return !p.shows("Stopped"); }),
        "continued, but the shell's lines are still on the screen:\n" + p.text());
  p.keys("Enter");
  check(p.wait_for("(640x480)"), "continued, but keys do not work:\n" + p.text());
  leave_with_esc(p);
  check_terminal_restored(p, 0);
}

void test_signals(const std::string& vtu) {
  for (int sig : {SIGTERM, SIGHUP}) {
    current_case = sig == SIGTERM ? "SIGTERM" : "SIGHUP";
    Pane p(vtu, 80, 25);
    check(p.wait_for("MONITOR TYPE"), "no main menu:\n" + p.text());
    int pid = p.vtu_pid();
    check(pid > 0, "no vtu process");
    if (pid > 0) kill(pid, sig);
    check(wait_until([&] { return p.ended(); }), "vtu did not end on the signal");
    check_terminal_restored(p, 128 + sig);
  }
  // ^C typed at the terminal: SIGINT from the line discipline.
  {
    current_case = "Ctrl-C";
    Pane p(vtu, 80, 25, "", true);
    check(p.wait_for("MONITOR TYPE"), "no main menu:\n" + p.text());
    p.keys("C-c");
    check(wait_until([&] { return p.ended(); }), "vtu did not end on ^C");
    check_terminal_restored(p, 128 + SIGINT);
  }
  // ^Z from a job-control shell: the shell gets the terminal as it was, fg
  // brings the screen back.
  current_case = "SIGTSTP";
  Pane p(vtu, 80, 25, "", true);
  check(p.wait_for("MONITOR TYPE"), "no main menu:\n" + p.text());
  int pid = p.vtu_pid();
  if (pid <= 0) return fail("no vtu process");
  kill(pid, SIGTSTP);
  check(wait_until([&] { return p.format("#{alternate_on}") == "0"; }), "stopped, but still in the alternate screen");
  check(p.wait_for("Stopped"), "the shell did not see the stop:\n" + p.text());
  check(p.stty_now() == p.stty_before(), "stopped, but stty -a differs:\n" + p.stty_now());
  p.type("fg");
  check(wait_until([&] { return p.format("#{alternate_on}") == "1"; }),
        "continued, but not back in the alternate screen");
  check(p.wait_for("MONITOR TYPE"), "continued, but the menu was not repainted:\n" + p.text());
  p.keys("Enter");
  check(p.wait_for("(640x480)"), "continued, but keys do not work:\n" + p.text());
  leave_with_esc(p);
  check_terminal_restored(p, 0);
  test_stop_and_continue(vtu);
}

// Every signal that ends a process and can be caught, sent to vtu at its
// menu: the terminal comes back as it was, and vtu ends by that signal.
// Eight panes at a time.
void test_signal_table(const std::string& vtu) {
  std::vector<int> signals = {SIGHUP,  SIGINT,  SIGQUIT,   SIGTERM, SIGUSR1, SIGUSR2,   SIGALRM, SIGXCPU,
                              SIGXFSZ, SIGPROF, SIGVTALRM, SIGSYS,  SIGTRAP, SIGSTKFLT, SIGPWR,  SIGIO};
  for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) signals.push_back(sig);
  for (size_t first = 0; first < signals.size(); first += 8) {
    std::vector<std::unique_ptr<Pane>> panes;
    std::vector<int> batch(signals.begin() + static_cast<std::ptrdiff_t>(first),
                           signals.begin() + static_cast<std::ptrdiff_t>(std::min(first + 8, signals.size())));
    for (size_t i = 0; i < batch.size(); ++i)
      panes.push_back(std::make_unique<Pane>(vtu, 80, 25, "", false, true, "ulimit -c 0"));
    for (size_t i = 0; i < batch.size(); ++i) {
      const Pane& p = *panes[i];
      current_case = "signal " + std::to_string(batch[i]) + " (" + strsignal(batch[i]) + ")";
      check(p.wait_for("MONITOR TYPE", 30000), "no main menu:\n" + p.text());
      int pid = p.vtu_pid();
      check(pid > 0, "no vtu process");
      if (pid > 0) kill(pid, batch[i]);
    }
    for (size_t i = 0; i < batch.size(); ++i) {
      const Pane& p = *panes[i];
      current_case = "signal " + std::to_string(batch[i]) + " (" + strsignal(batch[i]) + ")";
      check(wait_until([&] { return p.ended(); }, 30000), "vtu did not end on the signal");
      check_terminal_restored(p, 128 + batch[i]);
    }
  }
}

// The text of the highlighted menu row, or "" when none is.
std::string highlighted_text(const Grid& g) {
  int r = highlighted_row(g, "");
  return r < 0 ? "" : row_text(g, static_cast<size_t>(r));
}

// Walks the Mode Test list down to the row of `mode` and runs its colour
// test; each step waits for the highlight to move, so a slow screen is not
// overrun.
bool open_colour_test(const Pane& p, const std::string& mode_row) {
  for (int i = 0; i < 60; ++i) {
    std::string lit = highlighted_text(p.cells());
    if (lit.find(mode_row) != std::string::npos) {
      p.keys("Enter");
      if (!p.wait_for("SHOW COLOR BAR")) return false;
      p.keys("Down");
      p.keys("Enter");
      return wait_until([&] { return !p.shows("MODE TEST"); });
    }
    p.keys("Down");
    if (!wait_until([&] { return highlighted_text(p.cells()) != lit; }, 3000)) return false;
  }
  return false;
}

// Runs of one colour along a row of the picture, blank cells only.
std::vector<Rgb> runs(const Grid& g, size_t r) {
  std::vector<Rgb> out;
  if (r >= g.size()) return out;
  for (const PaneCell& c : g[r]) {
    if (c.ch != " ") continue;
    if (out.empty() || !(out.back() == c.bg)) out.push_back(c.bg);
  }
  return out;
}

void back_to_list(const Pane& p) {
  p.keys("Escape");
  check(p.wait_for("SHOW COLOR BAR"), "the text screen did not come back:\n" + p.text());
  check(p.shows("MODE TEST"), "the list was not repainted:\n" + p.text());
  p.keys("Escape");
  wait_until([&] { return !p.shows("SHOW COLOR BAR"); }, 3000);
}

// Mode 12h: the 16 bars left to right in the EGA colours (bar 0 is as
// black as the margin).
void check_bars(const Grid& g) {
  bool bars = false;
  for (size_t r = 10; r < 40 && !bars; ++r) {
    std::vector<Rgb> seen = runs(g, r);
    std::vector<Rgb> want(kEga.begin() + 1, kEga.end());
    std::vector<Rgb> got;
    for (const Rgb& c : seen)
      if (!(c == kEga[0]) && !(c == Rgb{})) got.push_back(c);
    bars = got == want;
  }
  check(
      bars, "no row shows the 16 bars in order; row 25: " + [&] {
        std::string s;
        for (const Rgb& c : runs(g, 25)) s += c.str();
        return s;
      }());
}

// Mode 13h: the 256-colour grid, its first row the 16 EGA colours in order.
void check_grid(const Grid& g) {
  const std::set<Rgb> colours = colours_of(g);
  check(colours.size() >= 128, "the 256-colour grid shows " + std::to_string(colours.size()) + " colours");
  bool first_row = false;
  for (size_t r = 0; r < g.size() && !first_row; ++r) {
    std::vector<Rgb> seen = runs(g, r);
    size_t k = 1;
    for (const Rgb& c : seen)
      if (k < 16 && c == kEga[k]) ++k;
    first_row = k == 16;
  }
  check(first_row, "no grid row with the 16 EGA colours in order");
}

// Mode 111h: the hue ramp begins at red on the left of the picture's first row.
void check_ramp(const Grid& g) {
  int first = -1;
  size_t top = 0;
  for (; top < g.size() && first < 0; ++top)
    for (size_t c = 0; c < g[top].size(); ++c)
      if (!(shown(g[top][c]) == kEga[0]) && !(shown(g[top][c]) == Rgb{})) {
        first = static_cast<int>(c);
        break;
      }
  if (top > 0) --top;
  int red = 0;
  for (int c = first; c >= 0 && c < first + 3 && c < static_cast<int>(g[top].size()); ++c)
    for (const Rgb& col : {g[top][c].fg, g[top][c].bg})
      if (col.r >= 200 && col.g <= 130 && col.b <= 130) ++red;
  check(first >= 0 && red >= 2,
        "the ramp's top left is not red: " + (first >= 0 ? shown(g[top][first]).str() : "blank"));
}

void test_graphics(const std::string& vtu) {
  current_case = "graphics";
  Pane p(vtu, 160, 50);
  check(p.wait_for("MODE TEST"), "no main menu:\n" + p.text());
  p.keys("Down");
  p.keys("Enter");
  check(p.wait_for("Resolution"), "no Mode Test list:\n" + p.text());

  current_case = "mode 12h";
  if (!open_colour_test(p, "  12  Graphic")) return fail("mode 12h's colour test did not open:\n" + p.text());
  check_bars(p.cells());
  back_to_list(p);

  current_case = "mode 13h";
  if (!open_colour_test(p, "  13  Graphic")) return fail("mode 13h's colour test did not open:\n" + p.text());
  check_grid(p.cells());
  back_to_list(p);

  current_case = "mode 111h";
  if (!open_colour_test(p, " 111  Graphic")) return fail("mode 111h's colour test did not open:\n" + p.text());
  check_ramp(p.cells());
  p.keys("Escape");
  check(p.wait_for("SHOW COLOR BAR"), "the text screen did not come back:\n" + p.text());
  leave_with_esc(p);
  check_terminal_restored(p, 0);
}

// The screens of `autotest pause` up to the first extended mode, in order.
const char* const kAutotestModes[] = {"00h", "01h", "02h", "03h", "04h", "05h", "06h", "07h", "0Dh", "0Eh",
                                      "0Fh", "10h", "11h", "12h", "13h", "50h", "51h", "52h", "101h"};

// Ends the run where it stands, as SIGTERM does.
void stop(const Pane& p) {
  int pid = p.vtu_pid();
  if (pid > 0) kill(pid, SIGTERM);
  check(wait_until([&] { return p.ended(); }), "vtu did not end on SIGTERM");
  check_terminal_restored(p, 128 + SIGTERM);
}

// Whether the program has waited on the screen of `mode`: its snapshot is there.
bool snapshot_of(const Pane& p, const std::string& mode) {
  const std::string suffix = "-mode-" + mode + ".png";
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(p.dir() + "/shots", ec)) {
    std::string name = e.path().filename().string();
    if (name.size() >= suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0)
      return true;
  }
  return false;
}

// Steps `autotest pause` one key a screen, each once the program waits on
// it, calling `at` for every screen.
bool step_through_autotest(const Pane& p, const std::function<void(const std::string&)>& at) {
  for (const char* mode : kAutotestModes) {
    if (mode != kAutotestModes[0]) p.keys("Space");
    if (!wait_until([&] { return snapshot_of(p, mode); }, 5000)) {
      fail(std::string("mode ") + mode + " did not come:\n" + p.text());
      return false;
    }
    at(mode);
  }
  return true;
}

// The 16 bars of mode 12h: at least a dozen text colours as backgrounds.
bool shows_bars(const Grid& g) {
  std::set<Rgb> colours;
  for (const auto& row : g)
    for (const PaneCell& c : row)
      for (const Rgb& e : kEga)
        if (c.bg == e) colours.insert(e);
  return colours.size() >= 12;
}

// The monitor's on-screen display: its timing notice after each mode
// change, and a VGA monitor's "Out of range" for a signal it cannot sync to.
void test_monitor(const std::string& vtu) {
  const std::string vtu_pc = vtu.substr(0, vtu.rfind('/') + 1) + "vtu-pc";
  const std::string autotest = "--snapshots=@DIR@/shots M7,1,2,2,1 autotest pause";
  {
    current_case = "monitor VGA";
    Pane p(vtu, 80, 25, autotest, false, true, shell_quote(vtu_pc) + " --machine=@DIR@/machine set monitor=VGA");
    step_through_autotest(p, [&](const std::string& mode) {
      if (mode == "12h") {
        check(p.wait_for("│  640x480  31.5 kHz / 60 Hz  │", 1500), "no timing notice on mode 12h:\n" + p.text());
        check(!p.shows("Out of range"), "mode 12h is out of range:\n" + p.text());
        check(shows_bars(p.cells()), "mode 12h shows no bars:\n" + p.text());
      } else if (mode == "101h") {
        const std::string box = "│  Out of range  H 37.9 kHz  V 71 Hz  │";
        check(p.wait_for(box, 1500), "no Out of range on mode 101h:\n" + p.text());
        Grid g = p.cells();
        int box_row = -1, others = 0;
        for (size_t r = 0; r < g.size(); ++r)
          if (row_text(g, r).find(box) != std::string::npos) box_row = static_cast<int>(r);
        // Black blanks everywhere but in the box (white on dark grey) and
        // on the status line, which says that a key is awaited.
        const std::string status = row_text(g, 24);
        check(status.find("autotest 19/") != std::string::npos &&
                  status.find(" — 101h 640x480 — VGA: out of range — waiting for a key") != std::string::npos,
              "the status line is " + status);
        for (size_t r = 0; r < 24 && r < g.size(); ++r)
          for (const PaneCell& c : g[r]) {
            bool in_box = std::abs(static_cast<int>(r) - box_row) <= 1 && c.bg == kEga[8];
            bool black = c.ch == " " && (c.bg == kEga[0] || c.bg == Rgb{});
            if (!in_box && !black) ++others;
          }
        check(box_row == 12, "the box is on row " + std::to_string(box_row) + ", not in the middle");
        check(others == 0, "the picture shows around the box:\n" + p.text());
      }
    });
    stop(p);
  }
  current_case = "monitor multisync";
  Pane p(vtu, 80, 25, autotest);
  step_through_autotest(p, [&](const std::string& mode) {
    // Right after the mode change, the notice: 101h's 72 Hz set as measured.
    if (mode == "12h")
      check(p.wait_for("│  640x480  31.5 kHz / 60 Hz  │", 1500), "no timing notice on mode 12h:\n" + p.text());
    if (mode == "101h")
      check(p.wait_for("│  640x480  37.9 kHz / 71 Hz  │", 1500), "no timing notice on mode 101h:\n" + p.text());
    check(!p.shows("Out of range"), "mode " + mode + " is out of range:\n" + p.text());
  });
  stop(p);
}

// A row of the pane as words: the full-width forms a 40-column screen is
// shown in as the characters they stand for, every run of blanks as one.
std::string words_of(const Grid& g, size_t r) {
  std::string out;
  if (r >= g.size()) return out;
  for (const PaneCell& c : g[r]) {
    std::string ch = c.ch;
    // U+FF01-FF5E: EF BC 81 - EF BD 9E, the printable ASCII characters.
    if (ch.size() == 3 && static_cast<unsigned char>(ch[0]) == 0xEF &&
        (static_cast<unsigned char>(ch[1]) == 0xBC || static_cast<unsigned char>(ch[1]) == 0xBD)) {
      const int cp =
          0xFF00 + ((static_cast<unsigned char>(ch[1]) & 0x3F) << 6) + (static_cast<unsigned char>(ch[2]) & 0x3F);
      ch = std::string(1, static_cast<char>(cp - 0xFEE0));
    }
    if (ch == " " && (out.empty() || out.back() == ' ')) continue;
    out += ch;
  }
  return out;
}

// The row of the pane that holds the words `s` (-1: none).
int row_with(const Grid& g, const std::string& s) {
  std::string want;
  for (char c : s)
    if (!(c == ' ' && !want.empty() && want.back() == ' ')) want += c;
  for (size_t r = 0; r < g.size(); ++r)
    if (words_of(g, r).find(want) != std::string::npos) return static_cast<int>(r);
  return -1;
}

// Whether the row shows text in full-width forms (two columns a letter).
bool full_width_row(const Grid& g, size_t r) {
  if (r >= g.size()) return false;
  for (const PaneCell& c : g[r])
    if (c.ch == "\xef\xbc\xad") return true;  // Ｍ
  return false;
}

// The size xterm, GNOME Terminal and PuTTY open at: one row short of the
// 80x25 screen. The menus and the AUTOEXEC question are used there.
void test_small(const std::string& vtu) {
  current_case = "80x24 main menu";
  Pane p(vtu, 80, 24);
  check(p.wait_for("MONITOR TYPE"), "no main menu at 80x24:\n" + p.text());
  check(p.shows("MODE TEST") && p.shows("ENTER - SELECT , ESC - BACK"),
        "the menu or its key help is hidden:\n" + p.text());
  check(!p.shows("Enlarge the window"), "a notice in place of the screen:\n" + p.text());
  check(highlighted_row(p.cells(), "MONITOR TYPE") >= 0, "MONITOR TYPE is not highlighted");
  // One hidden row below: the marker in the bottom right corner.
  check(row_text(p.cells(), 23).ends_with("▼"), "no marker of the hidden row: " + row_text(p.cells(), 23));
  // No spare row: the status is the pane's title.
  const std::string status =
      "vtu — mode 03h 720x400 — 31.5 kHz / 70 Hz — multisync monitor: in range — waiting for a key — Shift+arrows pan";
  check(wait_until([&] { return p.format("#{pane_title}") == status; }, 3000),
        "the title is " + p.format("#{pane_title}"));

  current_case = "80x24 Monitor Type list";
  p.keys("Enter");
  check(p.wait_for("(640x480)"), "no Monitor Type list:\n" + p.text());
  std::string lit = highlighted_text(p.cells());
  for (int i = 0; i < 10 && lit.find("Advanced") == std::string::npos; ++i) {
    p.keys("Down");
    wait_until([&] { return highlighted_text(p.cells()) != lit; }, 3000);
    lit = highlighted_text(p.cells());
  }
  check(lit.find("Advanced") != std::string::npos,
        "the last row was not reached; highlighted: " + lit + "\n" + p.text());
  check(p.shows("VGA") && p.shows("Extended VESA"), "rows of the list are hidden:\n" + p.text());
  p.keys("Escape");
  check(wait_until([&] { return !p.shows("(640x480)"); }), "Esc did not leave the list:\n" + p.text());

  current_case = "80x24 AUTOEXEC question";
  p.keys("Escape");
  check(p.wait_for("Do you want to modify AUTOEXEC.BAT ? (y/n)"), "the question is not readable:\n" + p.text());
  check(p.format("#{cursor_flag}") == "1", "no cursor at the question");
  p.keys("y");
  check(wait_until([&] { return p.ended(); }), "vtu did not end on y");
  check_terminal_restored(p, 0);
  const std::string autoexec = read_file(p.dir() + "/machine/c/AUTOEXEC.BAT");
  check(autoexec.rfind("C:\\VTU\\VTU.EXE M", 0) == 0, "AUTOEXEC.BAT begins: " + autoexec.substr(0, 40));
  // tmux keeps a stack of titles: ours is gone again.
  check(p.format("#{pane_title}") != status, "the title was not put back");
}

// Text the BIOS draws on graphics screens reads as text; the status line
// on the spare row counts the automatic run.
void test_text(const std::string& vtu) {
  current_case = "graphics text";
  Pane p(vtu, 80, 32, "--snapshots=@DIR@/shots M6 autotest pause");
  struct Screen {
    const char* mode;
    const char* title;
  };
  const Screen screens[] = {
      {"04h", "Mode 04h Graphic 4 colors"},
      {"12h", "Mode 12h Graphic 16 colors.   Press any key to continue..."},
      {"13h", "Mode 13h Graphic 256 colors"},
      {"101h", "Mode 101h Graphic 640x480 256 colors.   Press any key to continue..."},
  };
  size_t next = 0;
  step_through_autotest(p, [&](const std::string& mode) {
    if (next >= std::size(screens) || mode != screens[next].mode) return;
    const Screen& s = screens[next++];
    current_case = std::string("graphics text ") + s.mode;
    check(wait_until([&] { return row_with(p.cells(), s.title) >= 0; }, 3000),
          std::string("the title does not read \"") + s.title + "\":\n" + p.text());
    const std::string status = row_text(p.cells(), 31);
    check(status.find("autotest ") == 1 && status.find(std::string(" — ") + s.mode + " ") != std::string::npos &&
              status.find(" — in range — waiting for a key") != std::string::npos,
          "the status line is " + status);
  });
  check(next == std::size(screens), "not every screen was seen");
  stop(p);

  // A screen held by the clock: the status line counts down.
  current_case = "autotest countdown";
  {
    Pane h(vtu, 80, 32, "M6 autotest 3");
    check(h.wait_for("autotest 1/"), "no autotest progress:\n" + h.text());
    check(h.wait_for(" — next in 2 s"), "no countdown:\n" + h.text());
    check(h.wait_for(" — next in 1 s"), "the countdown does not go on:\n" + h.text());
    check(h.wait_for("autotest 2/"), "the run did not go on:\n" + h.text());
    stop(h);
  }

  // The character screens of graphics modes: the code page in order.
  current_case = "graphics character test";
  Pane c(vtu, 80, 32, "--snapshots=@DIR@/shots M6 chartest");
  const char* const char_modes[] = {"00h", "01h", "02h", "03h", "04h"};
  for (const char* mode : char_modes) {
    if (mode != char_modes[0]) c.keys("Space");
    if (!wait_until([&] { return snapshot_of(c, mode); }, 5000))
      return fail(std::string("mode ") + mode + " did not come");
  }
  check(wait_until([&] { return row_with(c.cells(), "DEFGHIJKLMNOPQRST") >= 0; }, 3000),
        "04h's character screen does not read:\n" + c.text());
  check(row_with(c.cells(), "Press any key to continue") >= 0, "no prompt:\n" + c.text());
  stop(c);
}

// Every screen of the Mode Test list, in the order an automatic run shows
// them, with the title the program writes on it (none on the direct-colour
// screens, which are the pattern alone).
struct ModeTitle {
  const char* mode;
  const char* title;
  bool grid_of_25;  // a graphics screen whose text grid has 25 rows
};
// clang-format off
const ModeTitle kModeTitles[] = {
    {"00h", "Mode 0h Text 16 colors", false},         {"01h", "Mode 01h Text 16 colors", false},
    {"02h", "Mode 02h Text 16 colors.", false},       {"03h", "Mode 03h Text 16 colors.", false},
    {"04h", "Mode 04h Graphic 4 colors", true},       {"05h", "Mode 05h Graphic 4 colors", true},
    {"06h", "Mode 06h Graphic 2 colors.", true},      {"07h", "Mode 07h Text 2(B&W) colors.", false},
    {"0Dh", "Mode 0dh Graphic 16 colors", true},      {"0Eh", "Mode 0eh Graphic 16 colors.", true},
    {"0Fh", "Mode 0fh Graphic 2(B&W) colors.", true}, {"10h", "Mode 10h Graphic 16 colors.", true},
    {"11h", "Mode 11h Graphic 2(B&W) colors.", false}, {"12h", "Mode 12h Graphic 16 colors.", false},
    {"13h", "Mode 13h Graphic 256 colors", true},     {"50h", "Mode 50h Text 16 colors.", false},
    {"51h", "Mode 51h Text 16 colors.", false},       {"52h", "Mode 52h Text 16 colors.", false},
    {"101h", "Mode 101h Graphic 640x480 256 colors.", false},
    {"102h", "Mode 102h Graphic 800x600 16 colors.", false},
    {"103h", "Mode 103h Graphic 800x600 256 colors.", false},
    {"104h", "Mode 104h Graphic 1024x768 16 colors.", false},
    {"105h", "Mode 105h Graphic 1024x768 256 colors.", false},
    {"106h", "Mode 106h Graphic 1280x1024 16 colors.", false},
    {"107h", "Mode 107h Graphic 1280x1024 256 colors.", false},
    {"110h", nullptr, false}, {"111h", nullptr, false}, {"112h", nullptr, false}, {"113h", nullptr, false},
    {"114h", nullptr, false}, {"115h", nullptr, false}, {"116h", nullptr, false}, {"117h", nullptr, false},
};
// clang-format on

// The two sizes terminals open at most, 80x24 and 80x25, one pane each,
// stepped through every mode of an automatic run together: each screen's
// title reads as text; at 80x25 the status line gives way to the pane's
// title on the screens whose text needs all 25 rows. At 80x24 the
// 132-column screens show their words, and Shift+Right pans them.
void test_titles(const std::string& vtu) {
  const std::string autotest = "--snapshots=@DIR@/shots M7,1,2,2,1 autotest pause";
  Pane p24(vtu, 80, 24, autotest), p25(vtu, 80, 25, autotest);
  const Pane* panes[] = {&p24, &p25};
  int index = 0;
  for (const ModeTitle& m : kModeTitles) {
    ++index;
    for (const Pane* p : panes) {
      const std::string size = p == &p24 ? "80x24" : "80x25";
      current_case = std::string("mode ") + m.mode + " at " + size;
      if (index > 1) p->keys("Space");
      if (!wait_until([&] { return snapshot_of(*p, m.mode); }, 10000))
        return fail(std::string("mode ") + m.mode + " did not come:\n" + p->text());
      const std::string progress = "autotest " + std::to_string(index) + "/33 — " + m.mode;
      check(wait_until(
                [&] { return p->format("#{pane_title}").find(progress) != std::string::npos || p->shows(progress); },
                3000),
            "no progress " + progress + "; title " + p->format("#{pane_title}"));
      if (m.title) {
        check(wait_until([&] { return row_with(p->cells(), m.title) >= 0; }, 3000),
              std::string("the title does not read \"") + m.title + "\":\n" + p->text());
      } else {
        // The pattern fills the screen: most of the pane is drawn.
        Grid g = p->cells();
        int drawn = 0;
        for (const auto& row : g)
          for (const PaneCell& c : row) drawn += c.ch != " " || !(c.bg == kEga[0] || c.bg == Rgb{});
        check(drawn > 80 * 18, "the pattern does not show:\n" + p->text());
      }
      if (std::string(m.mode) == "00h" || std::string(m.mode) == "01h")
        check(full_width_row(p->cells(), static_cast<size_t>(std::max(row_with(p->cells(), m.title), 0))),
              "40 columns are not in full-width forms:\n" + p->text());
      if (p == &p25 && m.grid_of_25) {
        Grid g = p->cells();
        check(row_text(g, 24).find("autotest") == std::string::npos, "the status line takes row 25:\n" + p->text());
        check(p->format("#{pane_title}").find(progress) != std::string::npos,
              "the title is " + p->format("#{pane_title}"));
      }
    }
    if (std::string(m.mode) == "50h") {
      current_case = "mode 50h at 80x24, panned";
      check(p24.format("#{pane_title}").find(" — Shift+arrows pan") != std::string::npos,
            "the title does not tell the pan key: " + p24.format("#{pane_title}"));
      const int before =
          static_cast<int>(row_text(p24.cells(), static_cast<size_t>(row_with(p24.cells(), m.title))).find("Mode"));
      p24.keys("S-Right");
      check(wait_until(
                [&] {
                  Grid g = p24.cells();
                  const int r = row_with(g, "Text 16 colors.");
                  return r >= 0 && static_cast<int>(row_text(g, static_cast<size_t>(r)).find("Text")) < before;
                },
                3000),
            "Shift+Right did not pan:\n" + p24.text());
      check(!snapshot_of(p24, "51h"), "Shift+Right reached the program");
    }
  }
  stop(p24);
  stop(p25);
}

// Terminals that cannot show the screen, and a terminal with standard
// output going elsewhere.
void test_plain(const std::string& vtu) {
  // No screen control: each screen as lines of text, an automatic run's
  // screens one after the other.
  current_case = "TERM=dumb, an automatic run";
  {
    Pane p(vtu, 80, 24, "M6 autotest 0 2>@DIR@/err.txt", false, true, "export TERM=dumb");
    check(wait_until([&] { return p.ended(); }, 60000), "the run did not end");
    check(p.rc() == 0, "exit status " + std::to_string(p.rc()));
    check(test_support::without_new_machine_line(read_file(p.dir() + "/err.txt")).empty(),
          "stderr: " + read_file(p.dir() + "/err.txt"));
    check(p.format("#{alternate_on}") == "0", "the alternate screen was used");
    const std::string all = p.history();
    check(all.find("vtu: TERM is dumb, so the screens are shown as lines of text\n") != std::string::npos,
          "no first line:\n" + all.substr(0, 2000));
    for (const char* line : {"  Mode 03h Text 16 colors.\n", "  Mode 12h Graphic 16 colors.\n",
                             "  Mode 102h Graphic 800x600 16 colors.\n", "-- vtu — autotest 14/33 — 12h 640x480 — "})
      check(all.find(line) != std::string::npos, std::string("no \"") + line + "\" in the pane's lines");
    check(all.find("\x1b") == std::string::npos, "escape sequences in the lines");
  }
  // The menus worked by lines of key words: the Monitor Type list, VESA
  // chosen, the AUTOEXEC.BAT question answered.
  current_case = "TERM=dumb, the menus";
  {
    Pane p(vtu, 100, 40, "", false, true, "export TERM=dumb");
    check(p.wait_for("an empty line is ENTER)> "), "no prompt:\n" + p.text());
    check(p.shows("> ▓▓▓▓▓▓▓▓║ MONITOR TYPE"), "the chosen row is not marked:\n" + p.text());
    p.type("");
    check(p.wait_for("> ▓║  Multi_Scan"), "no Monitor Type list, Multi_Scan marked:\n" + p.text());
    p.type("bogus");
    check(p.wait_for("vtu: unknown key \"bogus\"; keys are words as --keys takes them: ENTER ESC"),
          "no word on a bad key:\n" + p.text());
    p.type("DOWN down");
    check(p.wait_for("> ▓║      VESA "), "DOWN DOWN did not mark VESA:\n" + p.text());
    p.type("ENTER");
    p.type("esc");
    check(p.wait_for("Do you want to modify AUTOEXEC.BAT ? (y/n)"), "no question:\n" + p.text());
    p.type("y");
    check(wait_until([&] { return p.ended(); }), "vtu did not end on y");
    check(p.rc() == 0, "exit status " + std::to_string(p.rc()));
    check(read_file(p.dir() + "/machine/c/AUTOEXEC.BAT").find("VTU.EXE M5") != std::string::npos,
          "AUTOEXEC.BAT: " + read_file(p.dir() + "/machine/c/AUTOEXEC.BAT"));
    check(p.stty_after() == p.stty_before(), "stty -a differs after vtu");
  }
  current_case = "standard output to a file";
  {
    Pane p(vtu, 80, 25, "M6 >@DIR@/out.txt");
    check(wait_until([&] { return p.ended(); }), "vtu M6 did not end");
    check(read_file(p.dir() + "/out.txt").find("Monitor Type (6)") != std::string::npos,
          "the banner is not in the file");
  }
  {
    Pane p(vtu, 80, 25, ">@DIR@/out.txt");
    check(p.wait_for("MONITOR TYPE"), "the menu is not on the terminal:\n" + p.text());
    leave_with_esc(p);
    check_terminal_restored(p, 0);
  }
  current_case = "kitty forced inside tmux without passthrough";
  {
    // Passthrough is off unless configured.
    Pane p(vtu, 80, 25, "--graphics=kitty 2>@DIR@/err.txt");
    check(p.wait_for("MONITOR TYPE"), "no menu:\n" + p.text());
    leave_with_esc(p);
    check_terminal_restored(p, 0);
    const std::string err = read_file(p.dir() + "/err.txt");
    check(err.find("set -g allow-passthrough on") != std::string::npos, "no hint: " + err);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr,
                 "usage: vtu_tmux_test VTU menu|signals|signal_table|graphics|monitor|idle|small|text|plain|titles\n");
    return 2;
  }
  if (run("command -v tmux").empty()) {
    std::fprintf(stderr, "tmux is not installed\n");
    return 77;
  }
  // The panes are read as UTF-8 (the titles' dashes, the box drawing), which
  // tmux writes only for a client of a UTF-8 locale: the tests set the one
  // they assume, whatever the caller's (LANG may be unset, as under cron).
  setenv("LC_ALL", "C.UTF-8", 1);
  std::string vtu = argv[1], which = argv[2];
  if (which == "menu") {
    test_menu(vtu);
    test_menu_256(vtu);
    test_grid_256(vtu);
  } else if (which == "signals")
    test_signals(vtu);
  else if (which == "signal_table")
    test_signal_table(vtu);
  else if (which == "graphics")
    test_graphics(vtu);
  else if (which == "monitor")
    test_monitor(vtu);
  else if (which == "idle")
    test_idle(vtu);
  else if (which == "small")
    test_small(vtu);
  else if (which == "text")
    test_text(vtu);
  else if (which == "plain")
    test_plain(vtu);
  else if (which == "titles")
    test_titles(vtu);
  else
    return 2;
  std::printf("%s: %s\n", which.c_str(), failures ? "FAILED" : "passed");
  return failures ? 1 : 0;
}
