// For tests of the window display: an X server of our own (Xvfb on a free
// display number), vtu started against it, and the window read back and
// typed at through the X server as a user's desktop would.
#pragma once
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <fcntl.h>
#include <png.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "host/window/testing/x_server.h"
#include "test_support/helpers.h"

namespace host::testing {

using Clock = std::chrono::steady_clock;

// Polls `ok` until it holds or `seconds` have passed.
inline bool wait_until(const std::function<bool()>& ok, int seconds) {
  return test_support::wait_until(ok, seconds * 1000);
}

inline std::string find_program(const char* name) {
  for (const char* dir : {"/usr/bin/", "/usr/local/bin/", "/bin/"}) {
    std::string p = std::string(dir) + name;
    if (::access(p.c_str(), X_OK) == 0) return p;
  }
  return {};
}

// Xvfb on the first free display number.
class Xvfb {
 public:
  bool start(std::string* why) {
    const std::string xvfb = find_program("Xvfb");
    if (xvfb.empty()) {
      *why = "Xvfb is not installed";
      return false;
    }
    if (server_.start(xvfb, {"-screen", "0", "1600x1200x24", "-nolisten", "tcp", "-noreset"}, "", 60)) return true;
    *why = "Xvfb did not start";
    return false;
  }
  const std::string& name() const { return server_.name(); }

 private:
  XServer server_;
};

// A program run in the background, its output in files.
class Process {
 public:
  Process(const std::vector<std::string>& argv, const std::string& dir, const std::vector<std::string>& env,
          const std::string& out, const std::string& err) {
    pid_ = ::fork();
    if (pid_ == 0) {
      ::prctl(PR_SET_PDEATHSIG, SIGTERM);
      if (::chdir(dir.c_str()) != 0) ::_exit(126);
      for (const std::string& e : env) ::putenv(const_cast<char*>(e.c_str()));
      ::unsetenv("WAYLAND_DISPLAY");
      int in = ::open("/dev/null", O_RDONLY);
      int o = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      int e = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      ::dup2(in, 0);
      ::dup2(o, 1);
      ::dup2(e, 2);
      std::vector<char*> args;
      for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
      args.push_back(nullptr);
      ::execv(args[0], args.data());
      ::_exit(127);
    }
  }
  ~Process() {
    if (pid_ > 0 && !status_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  pid_t pid() const { return pid_; }
  // The exit status once it ended within `seconds`.
  std::optional<int> wait(int seconds) {
    wait_until(
        [&] {
          if (status_) return true;
          int raw = 0;
          if (::waitpid(pid_, &raw, WNOHANG) == pid_) status_ = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
          return status_.has_value();
        },
        seconds);
    return status_;
  }

 private:
  pid_t pid_ = -1;
  std::optional<int> status_;
};

// A picture as the tests compare them: 0xRRGGBB a pixel.
struct Picture {
  int width = 0, height = 0;
  std::vector<uint32_t> px;
  uint32_t at(int x, int y) const { return px[static_cast<size_t>(y) * width + x]; }
};

inline Picture read_png_picture(const std::string& path) {
  Picture p;
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return p;
  image.format = PNG_FORMAT_RGB;
  std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) return p;
  p.width = static_cast<int>(image.width);
  p.height = static_cast<int>(image.height);
  p.px.resize(static_cast<size_t>(p.width) * p.height);
  for (size_t i = 0; i < p.px.size(); ++i)
    p.px[i] = uint32_t{rgb[i * 3]} << 16 | uint32_t{rgb[i * 3 + 1]} << 8 | rgb[i * 3 + 2];
  return p;
}

// The X server as a user's desktop: finds vtu's window, reads it, types.
class Desktop {
 public:
  explicit Desktop(const std::string& display) {
    dpy_ = XOpenDisplay(display.c_str());
    // A window that went away or moved half off the screen while being read
    // is an empty picture to poll again, not the end of the test program.
    XSetErrorHandler([](::Display*, XErrorEvent*) { return 0; });
  }
  ~Desktop() {
    if (dpy_) XCloseDisplay(dpy_);
  }
  bool ok() const { return dpy_ != nullptr; }

  // The top-level window of class "vtu".
  Window find_window() {
    Window root_return, parent, *children = nullptr;
    unsigned n = 0;
    Window found = 0;
    if (XQueryTree(dpy_, DefaultRootWindow(dpy_), &root_return, &parent, &children, &n)) {
      for (unsigned i = 0; i < n && !found; ++i) {
        XWindowAttributes a;
        XClassHint hint{};
        if (XGetWindowAttributes(dpy_, children[i], &a) && a.map_state == IsViewable &&
            XGetClassHint(dpy_, children[i], &hint)) {
          if (hint.res_class && std::string(hint.res_class) == "vtu") found = children[i];
          if (hint.res_name) XFree(hint.res_name);
          if (hint.res_class) XFree(hint.res_class);
        }
      }
      if (children) XFree(children);
    }
    return found;
  }

  // The title as window managers show it (_NET_WM_NAME, UTF-8).
  std::string title(Window w) {
    Atom type;
    int format;
    unsigned long n, after;
    unsigned char* data = nullptr;
    std::string t;
    const Atom name = XInternAtom(dpy_, "_NET_WM_NAME", False), utf8 = XInternAtom(dpy_, "UTF8_STRING", False);
    if (XGetWindowProperty(dpy_, w, name, 0, 1024, False, utf8, &type, &format, &n, &after, &data) == Success && data) {
      t.assign(reinterpret_cast<char*>(data), n);
      XFree(data);
    }
    return t;
  }

  Picture grab(Window w) {
    Picture p;
    XWindowAttributes a;
    if (!XGetWindowAttributes(dpy_, w, &a)) return p;
    XImage* img =
        XGetImage(dpy_, w, 0, 0, static_cast<unsigned>(a.width), static_cast<unsigned>(a.height), AllPlanes, ZPixmap);
    if (!img) return p;
    p.width = a.width;
    p.height = a.height;
    p.px.resize(static_cast<size_t>(p.width) * p.height);
    for (int y = 0; y < p.height; ++y)
      for (int x = 0; x < p.width; ++x) p.px[static_cast<size_t>(y) * p.width + x] = XGetPixel(img, x, y) & 0xFFFFFF;
    XDestroyImage(img);
    return p;
  }

  void resize(Window w, int width, int height) {
    // At the top left, so that all of it is on the screen to be read back.
    XMoveResizeWindow(dpy_, w, 0, 0, static_cast<unsigned>(width), static_cast<unsigned>(height));
    XSync(dpy_, False);
  }

  void focus(Window w) {
    XWindowAttributes a{};
    if (!XGetWindowAttributes(dpy_, w, &a)) return;  // the window has gone: nothing to focus
    XTestFakeMotionEvent(dpy_, -1, a.x + a.width / 2, a.y + a.height / 2, CurrentTime);
    XSetInputFocus(dpy_, w, RevertToPointerRoot, CurrentTime);
    XSync(dpy_, False);
  }

  // One key press and release, with modifiers held around it.
  void key(KeySym sym, std::vector<KeySym> mods = {}) {
    for (KeySym m : mods) XTestFakeKeyEvent(dpy_, XKeysymToKeycode(dpy_, m), True, CurrentTime);
    const KeyCode code = XKeysymToKeycode(dpy_, sym);
    XTestFakeKeyEvent(dpy_, code, True, CurrentTime);
    XTestFakeKeyEvent(dpy_, code, False, CurrentTime);
    for (auto it = mods.rbegin(); it != mods.rend(); ++it)
      XTestFakeKeyEvent(dpy_, XKeysymToKeycode(dpy_, *it), False, CurrentTime);
    XSync(dpy_, False);
    // A key at a time, as a person types: the program takes each one.
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
  }

  // What the close button of a window manager sends.
  void close(Window w) {
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = w;
    e.xclient.message_type = XInternAtom(dpy_, "WM_PROTOCOLS", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = static_cast<long>(XInternAtom(dpy_, "WM_DELETE_WINDOW", False));
    e.xclient.data.l[1] = CurrentTime;
    XSendEvent(dpy_, w, False, NoEventMask, &e);
    XSync(dpy_, False);
  }

 private:
  ::Display* dpy_ = nullptr;
};

}  // namespace host::testing
