// The picture protocols in real terminals: vtu runs inside an xterm (as a
// VT340 with 256 colour registers, sixel) or a kitty (its graphics
// protocol, software GL) on a private X server that the test starts on a
// free display number. The window is read back with xwd and its picture
// area compared with the snapshot vtu wrote of the same screen.
//
//   vtu_window_terminal_test VTU VTU-PC xterm|kitty
//   vtu_window_terminal_test --winsize FILE   (run inside the terminal)
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "base/files.h"
#include "host/testing/test_png.h"
#include "test_support/helpers.h"

namespace {

namespace fs = std::filesystem;
using namespace test_support;
using Clock = std::chrono::steady_clock;

pid_t spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env = {}) {
  pid_t pid = fork();
  if (pid == 0) {
    setpgid(0, 0);
    for (const std::string& e : env) putenv(const_cast<char*>(e.c_str()));
    int null = open("/dev/null", O_RDWR);
    dup2(null, 0);
    dup2(null, 1);
    dup2(null, 2);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    _exit(127);
  }
  return pid;
}

void stop(pid_t pid) {
  if (pid <= 0) return;
  kill(-pid, SIGTERM);
  for (int i = 0; i < 40; ++i) {
    if (waitpid(pid, nullptr, WNOHANG) == pid) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  kill(-pid, SIGKILL);
  waitpid(pid, nullptr, 0);
}

bool alive(pid_t pid) { return waitpid(pid, nullptr, WNOHANG) == 0; }

// A private X server on a display number it finds free itself (-displayfd),
// so that tests running at once never race for one.
struct XServer {
  pid_t pid = -1;
  int number = -1;
  bool start() {
    int fds[2];
    if (pipe(fds) != 0) return false;
    pid = fork();
    if (pid == 0) {
      setpgid(0, 0);
      int null = open("/dev/null", O_RDWR);
      dup2(null, 0);
      dup2(null, 1);
      dup2(null, 2);
      dup2(fds[1], 3);
      execlp("Xvfb", "Xvfb", "-displayfd", "3", "-screen", "0", "1024x768x24", "-nolisten", "tcp", nullptr);
      _exit(127);
    }
    ::close(fds[1]);
    std::string line;
    pollfd p{fds[0], POLLIN, 0};
    const auto end = Clock::now() + std::chrono::seconds(30);
    while (Clock::now() < end && line.find('\n') == std::string::npos) {
      if (::poll(&p, 1, 200) <= 0) continue;
      char c;
      if (::read(fds[0], &c, 1) != 1) break;
      line += c;
    }
    ::close(fds[0]);
    if (line.find('\n') == std::string::npos) return false;
    number = std::atoi(line.c_str());
    return true;
  }
  std::string display() const { return ":" + std::to_string(number); }
  ~XServer() { stop(pid); }
};

struct Image {
  int width = 0, height = 0;
  std::vector<uint8_t> rgb;
  const uint8_t* at(int x, int y) const { return &rgb[(static_cast<size_t>(y) * width + x) * 3]; }
};

uint32_t be32(const std::string& s, size_t at) {
  return uint32_t(uint8_t(s[at])) << 24 | uint32_t(uint8_t(s[at + 1])) << 16 | uint32_t(uint8_t(s[at + 2])) << 8 |
         uint8_t(s[at + 3]);
}

// The whole screen of the X server, read with xwd (ZPixmap, 24 or 32 bits).
bool screenshot(const XServer& x, const fs::path& dir, Image* img) {
  const fs::path file = dir / "screen.xwd";
  const std::string cmd =
      "xwd -display " + x.display() + " -root -silent > " + shell_quote(file.string()) + " 2>/dev/null";
  if (std::system(cmd.c_str()) != 0) return false;
  const std::string s = read_file(file);
  if (s.size() < 100) return false;
  const uint32_t header = be32(s, 0), width = be32(s, 16), height = be32(s, 20), byte_order = be32(s, 28);
  const uint32_t bpp = be32(s, 44), line = be32(s, 48), ncolors = be32(s, 76);
  const uint32_t rmask = be32(s, 56), gmask = be32(s, 60), bmask = be32(s, 64);
  const size_t data = header + static_cast<size_t>(ncolors) * 12;
  // 32 bits a pixel, or 24 packed (rows padded to the line length).
  const uint32_t bytes = bpp / 8;
  if ((bpp != 32 && bpp != 24) || (bytes != 3 && bytes != 4) || s.size() < data + static_cast<size_t>(line) * height)
    return false;
  auto shift = [](uint32_t m) { return m ? __builtin_ctz(m) : 0; };
  img->width = static_cast<int>(width);
  img->height = static_cast<int>(height);
  img->rgb.resize(static_cast<size_t>(width) * height * 3);
  for (uint32_t y = 0; y < height; ++y)
    for (uint32_t xx = 0; xx < width; ++xx) {
      const size_t p = data + static_cast<size_t>(y) * line + xx * bytes;
      uint32_t v = 0;
      for (uint32_t k = 0; k < bytes; ++k) v |= uint32_t(uint8_t(s[p + k])) << (8 * (byte_order ? bytes - 1 - k : k));
      uint8_t* o = &img->rgb[(static_cast<size_t>(y) * width + xx) * 3];
      o[0] = static_cast<uint8_t>((v & rmask) >> shift(rmask));
      o[1] = static_cast<uint8_t>((v & gmask) >> shift(gmask));
      o[2] = static_cast<uint8_t>((v & bmask) >> shift(bmask));
    }
  return true;
}

// A snapshot as RGB, whatever its PNG layout.
bool load_png(const fs::path& file, Image* img) {
  host::testing::Decoded d = host::testing::decode(read_file(file));
  if (!d.ok) return false;
  img->width = static_cast<int>(d.width);
  img->height = static_cast<int>(d.height);
  img->rgb.resize(static_cast<size_t>(d.width) * d.height * 3);
  for (png_uint_32 y = 0; y < d.height; ++y)
    for (png_uint_32 x = 0; x < d.width; ++x) {
      uint8_t* o = &img->rgb[(static_cast<size_t>(y) * d.width + x) * 3];
      const std::vector<uint8_t>& row = d.rows[y];
      if (d.color_type == PNG_COLOR_TYPE_PALETTE) {
        const int per_byte = 8 / d.bit_depth;
        const int shift = (per_byte - 1 - static_cast<int>(x) % per_byte) * d.bit_depth;
        const int index = (row[x / per_byte] >> shift) & ((1 << d.bit_depth) - 1);
        const emu::Rgb c = d.palette[static_cast<size_t>(index)];
        o[0] = c.r;
        o[1] = c.g;
        o[2] = c.b;
      } else {
        std::memcpy(o, &row[x * 3], 3);
      }
    }
  return true;
}

// Keeps a screen as PNG for whoever looks into a failure (VTU_TEST_KEEP=DIR).
void keep(const Image& img, const std::string& name) {
  const char* dir = std::getenv("VTU_TEST_KEEP");
  if (!dir) return;
  const std::string path = std::string(dir) + "/" + name + ".png";
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  png_init_io(png, f);
  png_set_IHDR(png, info, img.width, img.height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < img.height; ++y) png_write_row(png, const_cast<png_bytep>(img.at(0, y)));
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  std::fclose(f);
}

struct Winsize {
  int cols = 0, rows = 0, xpix = 0, ypix = 0;
};

// Where vtu puts a graphics picture in a terminal of this size: the largest
// 4:3 box of cells above the status line, centred.
struct Placement {
  int x = 0, y = 0, width = 0, height = 0;  // pixels from the text area's corner
};
Placement picture_placement(const Winsize& w, const Image& frame, double pixel_aspect) {
  const double aspect = frame.width / (frame.height * pixel_aspect);
  const int cw = w.xpix / w.cols, ch = w.ypix / w.rows;
  const double cell = static_cast<double>(ch) / cw;
  const int avail = w.rows - 1;
  int h = avail, c = static_cast<int>(std::lround(aspect * h * cell));
  if (c > w.cols) {
    c = w.cols;
    h = static_cast<int>(std::lround(c / (aspect * cell)));
  }
  const int left = (w.cols - c) / 2, top = (avail - h) / 2;
  return Placement{left * cw, top * ch, c * cw, h * ch};
}

// How far the screen's area at (ox, oy) is from the frame scaled to the
// placement's size (nearest pixel): the largest and the mean difference a
// channel.
struct Difference {
  int largest = 0;
  double mean = 0;
};
Difference compare(const Image& screen, int ox, int oy, const Image& frame, const Placement& p) {
  Difference d;
  double sum = 0;
  for (int y = 0; y < p.height; ++y) {
    const int sy = static_cast<int>(static_cast<int64_t>(y) * frame.height / p.height);
    for (int x = 0; x < p.width; ++x) {
      const int sx = static_cast<int>(static_cast<int64_t>(x) * frame.width / p.width);
      if (ox + x >= screen.width || oy + y >= screen.height) return Difference{255, 255};
      const uint8_t* a = screen.at(ox + x, oy + y);
      const uint8_t* b = frame.at(sx, sy);
      for (int k = 0; k < 3; ++k) {
        const int diff = std::abs(a[k] - b[k]);
        d.largest = std::max(d.largest, diff);
        sum += diff;
      }
    }
  }
  d.mean = sum / (3.0 * p.width * p.height);
  return d;
}

// kitty scales a picture itself, blending neighbours: a pixel of the
// screen matches when each channel lies within those of the 2x2 pixels of
// the frame around its sampling point. The share of pixels that do not.
double unblended_share(const Image& screen, int ox, int oy, const Image& frame, const Placement& p) {
  size_t bad = 0;
  for (int y = 0; y < p.height; ++y) {
    const double fy = (y + 0.5) * frame.height / p.height - 0.5;
    const int y0 = std::clamp(static_cast<int>(std::floor(fy)), 0, frame.height - 1),
              y1 = std::min(y0 + 1, frame.height - 1);
    for (int x = 0; x < p.width; ++x) {
      const double fx = (x + 0.5) * frame.width / p.width - 0.5;
      const int x0 = std::clamp(static_cast<int>(std::floor(fx)), 0, frame.width - 1),
                x1 = std::min(x0 + 1, frame.width - 1);
      if (ox + x >= screen.width || oy + y >= screen.height) return 1;
      const uint8_t* a = screen.at(ox + x, oy + y);
      for (int k = 0; k < 3; ++k) {
        const int v[4] = {frame.at(x0, y0)[k], frame.at(x1, y0)[k], frame.at(x0, y1)[k], frame.at(x1, y1)[k]};
        if (a[k] < *std::min_element(v, v + 4) - 2 || a[k] > *std::max_element(v, v + 4) + 2) {
          ++bad;
          break;
        }
      }
    }
  }
  return static_cast<double>(bad) / (static_cast<double>(p.width) * p.height);
}

// The best match of the picture near where it should be: the text area
// starts a few pixels into the window (xterm's internal border).
Difference best_match(const Image& screen, const Placement& p, const Image& frame, int* at_x, int* at_y) {
  Difference best{256, 256};
  for (int oy = p.y; oy <= p.y + 6; ++oy)
    for (int ox = p.x; ox <= p.x + 6; ++ox) {
      Difference d = compare(screen, ox, oy, frame, p);
      if (d.mean < best.mean) {
        best = d;
        *at_x = ox;
        *at_y = oy;
      }
    }
  return best;
}

fs::path first_snapshot(const fs::path& dir, const std::string& mode) {
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(dir, ec))
    if (e.path().filename().string().ends_with("-mode-" + mode + ".png")) return e.path();
  return {};
}

// Counts the pixels of the notice's dark grey paper in a box of the screen.
int grey_pixels(const Image& s, int x0, int y0, int w, int h) {
  int n = 0;
  for (int y = y0; y < y0 + h && y < s.height; ++y)
    for (int x = x0; x < x0 + w && x < s.width; ++x) {
      const uint8_t* p = s.at(x, y);
      if (std::abs(p[0] - 0x55) <= 3 && std::abs(p[1] - 0x55) <= 3 && std::abs(p[2] - 0x55) <= 3) ++n;
    }
  return n;
}

struct Screen {
  const char* mode;
  const char* number;  // in vtu.log
  bool indexed;
  int most;     // the largest difference a channel allowed
  double mean;  // the mean difference a channel allowed
};

// vtu in a terminal of `kind` (xterm or kitty) on the X server, in a folder
// of its own holding `log` as vtu.log: the script run.sh writes the
// terminal's size to winsize.txt, runs vtu with `words` on the machine made
// by `vtu-pc SETUP`, its snapshots in shots/ and its standard error in
// err.txt, and then waits.
struct TerminalRun {
  TempDir dir;
  pid_t term = -1;

  TerminalRun(const std::string& kind, const XServer& x, const std::string& vtu, const std::string& vtu_pc,
              const std::string& self, const std::string& setup, const std::string& log, const std::string& words) {
    const std::string machine = (dir / "machine").string();
    std::ofstream(dir / "vtu.log") << log;
    std::system((shell_quote(vtu_pc) + " --machine=" + shell_quote(machine) + " " + setup + " >/dev/null").c_str());
    const std::string graphics = kind == "xterm" ? "sixel" : "kitty";
    std::ofstream(dir / "run.sh") << "cd " << shell_quote(dir.path().string()) << "\n"
                                  << shell_quote(self) << " --winsize winsize.txt\n"
                                  << shell_quote(vtu) << " --machine=" << shell_quote(machine)
                                  << " --snapshots=shots --graphics=" << graphics << " " << words << " 2>err.txt\n"
                                  << "echo $? > rc.txt\n"
                                  << "sleep 60\n";
    const std::string display = "DISPLAY=" + x.display();
    if (kind == "xterm") {
      term = spawn({"xterm", "-geometry", "100x38+0+0", "-fn", "10x20", "-ti", "vt340", "-xrm",
                    "XTerm*decTerminalID: vt340", "-xrm", "XTerm*numColorRegisters: 256", "-xrm",
                    "XTerm*internalBorder: 2", "-e", "sh", (dir / "run.sh").string()},
                   {display, "TERM=xterm-256color", "COLORTERM=truecolor"});
    } else {
      term = spawn({"kitty", "--config", "NONE", "-o", "font_size=12", "-o", "window_padding_width=0", "-o",
                    "remember_window_size=no", "-o", "initial_window_width=1000", "-o", "initial_window_height=740",
                    "-o", "placement_strategy=top-left", "sh", (dir / "run.sh").string()},
                   {display, "LIBGL_ALWAYS_SOFTWARE=1", "KITTY_DISABLE_WAYLAND=1"});
    }
  }
  ~TerminalRun() { stop(term); }
  TerminalRun(const TerminalRun&) = delete;
  TerminalRun& operator=(const TerminalRun&) = delete;

  Winsize winsize() const {
    Winsize w;
    std::istringstream(read_file(dir / "winsize.txt")) >> w.cols >> w.rows >> w.xpix >> w.ypix;
    return w;
  }
};

// Right after the mode change the monitor's notice lies over the top right
// of the picture for two seconds: its dark grey paper is there. A loaded
// machine may draw or read the window too late to see it; that is said, not
// failed (the notice itself is tested without a window).
void look_for_the_notice(const std::string& kind, const XServer& x, const TerminalRun& run, const Winsize& w,
                         const Screen& s, const Image& frame, const Placement& p, Clock::time_point came) {
  Image shot;
  int grey = 0;
  while (Clock::now() - came < std::chrono::milliseconds(1800) && grey <= 200) {
    if (!screenshot(x, run.dir.path(), &shot)) continue;
    int ax = p.x, ay = p.y;
    best_match(shot, p, frame, &ax, &ay);
    const int ch = w.ypix / w.rows;
    grey = grey_pixels(shot, ax + p.width / 2, ay + ch, p.width / 2, 3 * ch);
  }
  if (grey > 200)
    std::printf("%s %s: the timing notice over the picture (%d grey pixels)\n", kind.c_str(), s.mode, grey);
  else
    std::printf("%s %s: NOTE the timing notice was not caught in its two seconds\n", kind.c_str(), s.mode);
}

// Once the notice is gone, the picture in the window is the snapshot.
void check_picture(const std::string& kind, const XServer& x, const TerminalRun& run, const Screen& s,
                   const Image& frame, const Placement& p) {
  Image shot;
  Difference d{256, 256};
  int ax = 0, ay = 0;
  // xterm draws the sixel pixel for pixel: each is the frame's nearest
  // pixel. kitty scales the PNG itself: each is the frame's or a blend of
  // neighbours, and the mean stays small.
  const bool scaled = kind == "kitty";
  double unblended = 0;
  auto good = [&] {
    if (scaled) return unblended <= 0.001 && d.mean <= 2.0;
    return d.largest <= s.most && d.mean <= s.mean;
  };
  wait_until(
      [&] {
        if (!screenshot(x, run.dir.path(), &shot)) return false;
        d = best_match(shot, p, frame, &ax, &ay);
        if (scaled) unblended = unblended_share(shot, ax, ay, frame, p);
        return good();
      },
      20000);
  char buf[200];
  std::snprintf(buf, sizeof buf,
                "the picture differs from the snapshot: largest %d, mean %.3f a channel, %.2f%% no blend, at (%d,%d)",
                d.largest, d.mean, 100 * unblended, ax, ay);
  check(good(), buf);
  if (!good()) keep(shot, kind + "-" + s.mode);
  std::printf("%s %s: largest %d, mean %.3f a channel, %.3f%% of the pixels no blend of their neighbours\n",
              kind.c_str(), s.mode, d.largest, d.mean, 100 * unblended);
}

// One run of vtu in the terminal: the screens of vtu.log, one key each.
void run_terminal(const std::string& kind, const std::string& vtu, const std::string& vtu_pc, const std::string& self) {
  XServer x;
  if (!x.start()) return fail("no X server could be started");
  TerminalRun run(kind, x, vtu, vtu_pc, self, "status", "12,13,112,101,", "M6 log pause");
  if (!wait_until([&] { return fs::exists(run.dir / "winsize.txt") || !alive(run.term); }, 30000) || !alive(run.term)) {
    std::fprintf(stderr, "%s did not start under Xvfb\n", kind.c_str());
    if (kind == "kitty") std::exit(77);  // reported as skipped: see docs/testing.md
    return fail(kind + " did not start");
  }
  const Winsize w = run.winsize();
  check(w.cols > 0 && w.xpix > 0, "the terminal reports no pixel size");
  const Screen screens[] = {
      // Sixel colours are whole per cents: 0xAA is sent as 67% and shows as
      // 0xAB. Nothing more may differ in an indexed frame.
      {"12h", "12", true, 2, 1.0},
      {"13h", "13", true, 2, 1.0},
      // A direct-colour frame through its 256-colour palette.
      {"112h", "112", false, 40, 1.0},
  };
  for (const Screen& s : screens) {
    current_case = kind + " " + s.mode;
    if (!wait_until([&] { return !first_snapshot(run.dir / "shots", s.mode).empty(); }, 20000))
      return fail("the screen did not come: " + read_file(run.dir / "err.txt"));
    const Clock::time_point came = Clock::now();
    Image frame;
    check(load_png(first_snapshot(run.dir / "shots", s.mode), &frame), "the snapshot cannot be read");
    const double pixel_aspect = (3.0 / frame.height) / (4.0 / frame.width);
    const Placement p = picture_placement(w, frame, pixel_aspect);
    if (s.indexed) look_for_the_notice(kind, x, run, w, s, frame, p, came);
    check_picture(kind, x, run, s, frame, p);
    std::system(("DISPLAY=" + x.display() + " xdotool key space").c_str());
  }
}

// The grey pixels of the Out of range box and the pixels of a picture in
// the text area above the status line of `shot`: anything but black, white
// and the box's grey is the picture.
void count_box_and_picture(const Image& shot, const Winsize& w, int* grey, int* colour) {
  *grey = *colour = 0;
  const int bottom = w.rows > 1 ? (w.rows - 1) * (w.ypix / w.rows) : 0, right = w.xpix;
  for (int y = 4; y < bottom && y < shot.height; ++y)
    for (int xx = 4; xx < right && xx < shot.width; ++xx) {
      const uint8_t* p = shot.at(xx, y);
      const bool box = std::abs(p[0] - 0x55) <= 3 && std::abs(p[1] - 0x55) <= 3 && std::abs(p[2] - 0x55) <= 3;
      // Greys are the box, its frame and its (smoothed) letters; black
      // on cyan the status line's letters.
      const int hi = std::max({p[0], p[1], p[2]}), lo = std::min({p[0], p[1], p[2]});
      const bool greyish = hi - lo <= 12;
      const bool status = p[0] <= 8 && std::abs(p[1] - p[2]) <= 8;
      if (box) ++*grey;
      if (!greyish && !status) ++*colour;
    }
}

// On a VGA monitor 101h at 72 Hz (the Advanced choice 1,2,2,1) is out of
// range: black with the centred box, and no picture at all.
void run_out_of_range(const std::string& kind, const std::string& vtu, const std::string& vtu_pc,
                      const std::string& self) {
  current_case = kind + " out of range";
  XServer x;
  if (!x.start()) return fail("no X server could be started");
  TerminalRun run(kind, x, vtu, vtu_pc, self, "set monitor=VGA", "101,", "M7,1,2,2,1 log pause");
  Image shot, frame;
  bool seen = wait_until([&] { return !first_snapshot(run.dir / "shots", "101h").empty(); }, 30000);
  check(seen, "the screen did not come");
  int grey = 0, colour = 0;
  if (seen && load_png(first_snapshot(run.dir / "shots", "101h"), &frame)) {
    wait_until(
        [&] {
          if (!screenshot(x, run.dir.path(), &shot)) return false;
          count_box_and_picture(shot, run.winsize(), &grey, &colour);
          return grey > 1000;
        },
        20000);
  }
  if (colour >= 50) keep(shot, kind + "-out-of-range");
  check(grey > 1000, "no Out of range box (" + std::to_string(grey) + " grey pixels)");
  check(colour < 50, std::to_string(colour) + " pixels of the picture show");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "--winsize") {
    winsize ws{};
    ioctl(0, TIOCGWINSZ, &ws);
    std::ofstream(argv[2]) << ws.ws_col << " " << ws.ws_row << " " << ws.ws_xpixel << " " << ws.ws_ypixel << "\n";
    return 0;
  }
  if (argc != 4) {
    std::fprintf(stderr, "usage: vtu_window_terminal_test VTU VTU-PC xterm|kitty\n");
    return 2;
  }
  const std::string vtu = fs::absolute(argv[1]).string(), vtu_pc = fs::absolute(argv[2]).string(), kind = argv[3];
  const std::string self = fs::canonical("/proc/self/exe").string();
  for (const char* tool : {"Xvfb", "xwd", "xdotool", kind.c_str()}) {
    if (std::system(("command -v " + std::string(tool) + " >/dev/null").c_str()) != 0) {
      std::fprintf(stderr, "%s is not installed\n", tool);
      return 77;
    }
  }
  run_terminal(kind, vtu, vtu_pc, self);
  run_out_of_range(kind, vtu, vtu_pc, self);
  std::printf("%s: %s\n", kind.c_str(), failures ? "FAILED" : "passed");
  return failures ? 1 : 0;
}
