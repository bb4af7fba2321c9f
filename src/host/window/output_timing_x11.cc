// The output switched through the X server's RandR extension, on a
// connection of its own beside SDL's.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "host/core/signals.h"
#include "host/window/output_timing.h"

extern char** environ;

namespace host::window {
namespace {

// X errors of this connection are noted, not fatal; the others go where
// they went before.
Display* g_trapped = nullptr;
int g_error = 0;
// The handler found when a trap was set, put back by end(); meanwhile errors of other connections
// go to it.
XErrorHandler g_previous = nullptr;

int note_error(Display* d, XErrorEvent* e) {
  if (d == g_trapped) {
    if (!g_error) g_error = e->error_code;
    return 0;
  }
  return g_previous ? g_previous(d, e) : 0;
}

// Calls between begin() and end() fail softly: end() gives the first
// error's text, or "".
class ErrorTrap {
 public:
  // The sync delivers the errors of earlier requests to the old handler before the new one goes
  // in. The state is global, so traps must follow one another, not nest: an inner end() would
  // clear g_trapped and end the outer watch as well.
  explicit ErrorTrap(Display* d) : d_(d) {
    XSync(d_, False);
    g_trapped = d_;
    g_error = 0;
    g_previous = XSetErrorHandler(note_error);
  }
  std::string end() {
    // Requests are only queued and errors arrive late; without this round trip an error could come
    // after the handler is put back.
    XSync(d_, False);
    XSetErrorHandler(g_previous);
    g_trapped = nullptr;
    if (!g_error) return "";
    char text[120] = "";
    XGetErrorText(d_, g_error, text, sizeof text);
    return text;
  }
  ~ErrorTrap() {
    if (g_trapped == d_) end();
  }

 private:
  Display* d_;
};

// The names of the modes this program adds begin so (output_mode_name).
constexpr const char* kModePrefix = "vtu_";

// What a signal's immediate end runs, prepared while the output is switched:
// xrandr giving the output its own mode back. Only what is safe in a signal
// handler happens then (fork, execve).
char g_undo_strings[7][256];
char* g_undo_argv[8];
bool g_undo_ready = false;

// The child runs xrandr on its own connection, since Xlib cannot be used in a signal handler. The
// parent does not wait for it, and when the execve fails the child leaves without running exit
// handlers.
void undo_now() {
  if (!g_undo_ready) return;
  if (::fork() == 0) {
    ::execve(g_undo_argv[0], g_undo_argv, environ);
    ::_exit(127);
  }
}

// Full paths, because execve does not search PATH; empty when none can be run, and then no undo is
// prepared.
std::string find_xrandr() {
  for (const char* p : {"/usr/bin/xrandr", "/usr/local/bin/xrandr", "/bin/xrandr"})
    if (::access(p, X_OK) == 0) return p;
  return "";
}

// The calls go choose_output(), send(), restore(). The first picks the controller and output, the
// first send() records what they had, and restore() puts that back; switched_ tells whether there
// is something to put back. The object owns the connection.
class RandrOutput : public OutputTiming {
 public:
  explicit RandrOutput(Display* d) : d_(d), root_(DefaultRootWindow(d)) {}
  ~RandrOutput() override {
    restore();
    XCloseDisplay(d_);
  }

  bool choose_output(int x, int y, std::string* why) override {
    // Another controller chosen now would make restore() put the saved mode on the wrong one.
    if (switched_) return true;
    XRRScreenResources* res = XRRGetScreenResourcesCurrent(d_, root_);
    if (!res) return *why = "the X server lists no outputs", false;
    RRCrtc chosen = 0, first = 0;
    for (int i = 0; i < res->ncrtc; ++i) {
      XRRCrtcInfo* c = XRRGetCrtcInfo(d_, res, res->crtcs[i]);
      if (!c) continue;
      if (c->mode != None && c->noutput > 0) {
        if (!first) first = res->crtcs[i];
        // The far edges are outside: a controller at x 0, 1024 wide, holds 0 to 1023. With
        // mirrored outputs the first match stays.
        if (!chosen && x >= c->x && y >= c->y && x < c->x + static_cast<int>(c->width) &&
            y < c->y + static_cast<int>(c->height))
          chosen = res->crtcs[i];
      }
      XRRFreeCrtcInfo(c);
    }
    if (!chosen) chosen = first;
    bool ok = chosen != 0;
    if (!ok) *why = "no output of the X server is on";
    if (ok) {
      XRRCrtcInfo* c = XRRGetCrtcInfo(d_, res, chosen);
      crtc_ = chosen;
      output_ = c->outputs[0];
      own_ = {c->x, c->y, static_cast<int>(c->width), static_cast<int>(c->height)};
      XRRFreeCrtcInfo(c);
      XRROutputInfo* o = XRRGetOutputInfo(d_, res, output_);
      name_ = o ? std::string(o->name, static_cast<size_t>(o->nameLen)) : "?";
      if (o) XRRFreeOutputInfo(o);
      read_edid();
    }
    XRRFreeScreenResources(res);
    return ok;
  }

  const std::string& output_name() const override { return name_; }
  const std::shared_ptr<const emu::Edid>& output_edid() const override { return edid_; }
  const std::string& edid_problem() const override { return edid_problem_; }
  bool switched() const override { return switched_; }
  Rect area() const override { return switched_ ? now_ : own_; }

  bool send(const emu::CardTiming& t, const std::string& name, std::string* why) override {
    if (!crtc_) return *why = "no output chosen", false;
    XRRScreenResources* res = XRRGetScreenResourcesCurrent(d_, root_);
    if (!res) return *why = "the X server lists no outputs", false;
    XRRCrtcInfo* c = XRRGetCrtcInfo(d_, res, crtc_);
    if (!c) {
      XRRFreeScreenResources(res);
      return *why = "the output's controller is gone", false;
    }
    // Only the first send() records this; a later one would find the added mode running and take
    // it for the output's own.
    if (!switched_) {
      // What comes back at the end.
      own_mode_ = c->mode;
      own_rotation_ = c->rotation;
      own_outputs_.assign(c->outputs, c->outputs + c->noutput);
      own_ = {c->x, c->y, static_cast<int>(c->width), static_cast<int>(c->height)};
      own_screen_ = screen_size();
    }
    XRRFreeCrtcInfo(c);
    // A mode of the same name left by a run that was killed goes first.
    for (int i = 0; i < res->nmode; ++i)
      if (name == std::string(res->modes[i].name, res->modes[i].nameLength) && res->modes[i].id != added_)
        drop_mode(res->modes[i].id);
    XRRFreeScreenResources(res);

    std::string mode_name = name;
    XRRModeInfo info{};
    info.width = static_cast<unsigned>(t.h_display);
    info.height = static_cast<unsigned>(t.v_display);
    info.dotClock = static_cast<unsigned long>(std::lround(t.pixel_clock_mhz * 1e6));
    info.hSyncStart = static_cast<unsigned>(t.h_sync_start);
    info.hSyncEnd = static_cast<unsigned>(t.h_sync_end);
    info.hTotal = static_cast<unsigned>(t.h_total);
    info.vSyncStart = static_cast<unsigned>(t.v_sync_start);
    info.vSyncEnd = static_cast<unsigned>(t.v_sync_end);
    info.vTotal = static_cast<unsigned>(t.v_total);
    info.name = mode_name.data();
    info.nameLength = static_cast<unsigned>(mode_name.size());
    info.modeFlags = (t.h_sync_negative ? RR_HSyncNegative : RR_HSyncPositive) |
                     (t.v_sync_negative ? RR_VSyncNegative : RR_VSyncPositive) | (t.interlaced ? RR_Interlace : 0);
    ErrorTrap trap(d_);
    const RRMode mode = XRRCreateMode(d_, root_, &info);
    if (mode) XRRAddOutputMode(d_, output_, mode);
    if (std::string e = trap.end(); !e.empty() || !mode) {
      if (mode) drop_mode(mode);
      *why = "the X server would not add the mode (" + (e.empty() ? std::string("no mode") : e) + ")";
      return false;
    }

    // The desktop grows to hold the new mode where it must.
    const bool turned = own_rotation_ & (RR_Rotate_90 | RR_Rotate_270);
    // On an output turned by a quarter, a 1024x768 mode covers 768x1024 of the desktop.
    const int w = turned ? t.v_display : t.h_display, h = turned ? t.h_display : t.v_display;
    const Screen now = screen_size();
    // The size never drops below the present one. With the output at 0,0 on a 1024x768 desktop, a
    // 1280x1024 mode gives 1280x1024; an 800x600 one leaves 1024x768.
    const int screen_w = std::max(now.w, own_.x + w);
    const int screen_h = std::max(now.h, own_.y + h);
    ErrorTrap set(d_);
    // Other clients get no turn between the resize and the mode change, so none acts on the state
    // halfway.
    XGrabServer(d_);
    // Before the controller is set, as the server refuses one that reaches past the screen. The
    // millimetres grow in step to keep the dots per inch: 270 mm at 1024 wide become 337 at 1280.
    if (screen_w != now.w || screen_h != now.h)
      XRRSetScreenSize(d_, root_, screen_w, screen_h, own_screen_.mm_w * screen_w / std::max(1, own_screen_.w),
                       own_screen_.mm_h * screen_h / std::max(1, own_screen_.h));
    // Read afresh, because the request carries the configuration time of this list and the server
    // refuses an outdated one.
    res = XRRGetScreenResourcesCurrent(d_, root_);
    Status status = res ? XRRSetCrtcConfig(d_, res, crtc_, CurrentTime, own_.x, own_.y, mode, own_rotation_,
                                           own_outputs_.data(), static_cast<int>(own_outputs_.size()))
                        : RRSetConfigFailed;
    if (res) XRRFreeScreenResources(res);
    XUngrabServer(d_);
    const std::string e = set.end();
    const RRMode before = added_;
    added_ = mode;
    // Set even if the selection failed, because restore() returns at once without it and the
    // screen may already have grown.
    switched_ = true;
    if (status != RRSetConfigSuccess || !e.empty()) {
      *why = "the X server would not select the mode (" + (e.empty() ? std::string("refused") : e) + ")";
      restore();
      return false;
    }
    // The mode of the send() before can go only now, as the server does not destroy one that is in
    // use.
    if (before && before != mode) drop_mode(before);
    now_ = {own_.x, own_.y, w, h};
    prepare_undo();
    return true;
  }

  void restore() override {
    if (!switched_) return;
    switched_ = false;
    g_undo_ready = false;
    set_immediate_end_undo(nullptr);
    ErrorTrap trap(d_);
    XGrabServer(d_);
    if (XRRScreenResources* res = XRRGetScreenResourcesCurrent(d_, root_)) {
      // The reverse order of send(): the controller goes back to its own mode first, since the
      // screen cannot become smaller than what a controller shows.
      XRRSetCrtcConfig(d_, res, crtc_, CurrentTime, own_.x, own_.y, own_mode_, own_rotation_, own_outputs_.data(),
                       static_cast<int>(own_outputs_.size()));
      XRRFreeScreenResources(res);
    }
    if (const Screen now = screen_size(); now.w != own_screen_.w || now.h != own_screen_.h)
      XRRSetScreenSize(d_, root_, own_screen_.w, own_screen_.h, own_screen_.mm_w, own_screen_.mm_h);
    XUngrabServer(d_);
    trap.end();
    added_ = 0;
    // Only after the own mode runs again, when the added one is free to be destroyed.
    drop_own_modes();
    XSync(d_, False);
  }

  void cover(unsigned long xid) override {
    const Rect r = area();
    ErrorTrap trap(d_);
    // A width or height of 0 is an X error, hence at least 1. The window belongs to another
    // connection, so errors are trapped in case it is gone.
    XMoveResizeWindow(d_, xid, r.x, r.y, static_cast<unsigned>(std::max(1, r.w)),
                      static_cast<unsigned>(std::max(1, r.h)));
    XRaiseWindow(d_, xid);
    trap.end();
  }

 private:
  struct Screen {
    int w = 0, h = 0, mm_w = 0, mm_h = 0;
  };

  // The desktop's size now (Xlib's own record of it follows only events).
  Screen screen_size() {
    Window root;
    int x, y;
    unsigned w = 0, h = 0, border, depth;
    XGetGeometry(d_, root_, &root, &x, &y, &w, &h, &border, &depth);
    Screen s{static_cast<int>(w), static_cast<int>(h), DisplayWidthMM(d_, DefaultScreen(d_)),
             DisplayHeightMM(d_, DefaultScreen(d_))};
    // Still 0 when the first send() fills own_screen_, so that call takes Xlib's millimetres as
    // they are.
    if (own_screen_.w > 0) {  // the size in millimetres keeps the first one's dots per millimetre
      s.mm_w = own_screen_.mm_w * s.w / own_screen_.w;
      s.mm_h = own_screen_.mm_h * s.h / std::max(1, own_screen_.h);
    }
    return s;
  }

  // Every mode this program added that the output has and does not run,
  // those of a run that was killed too.
  void drop_own_modes() {
    XRRScreenResources* res = XRRGetScreenResourcesCurrent(d_, root_);
    if (!res) return;
    std::vector<RRMode> ours;
    for (int i = 0; i < res->nmode; ++i)
      if (std::string(res->modes[i].name, res->modes[i].nameLength).starts_with(kModePrefix))
        ours.push_back(res->modes[i].id);
    XRRFreeScreenResources(res);
    for (RRMode m : ours) drop_mode(m);
  }

  void drop_mode(RRMode mode) {
    // A mode that is still in use, or not on this output, may raise an error, which is ignored
    // here.
    ErrorTrap trap(d_);
    XRRDeleteOutputMode(d_, output_, mode);
    XRRDestroyMode(d_, mode);
    trap.end();
  }

  void read_edid() {
    edid_.reset();
    edid_problem_.clear();
    const Atom atom = XInternAtom(d_, RR_PROPERTY_RANDR_EDID, True);
    unsigned char* data = nullptr;
    Atom type = None;
    int format = 0;
    unsigned long n = 0, after = 0;
    ErrorTrap trap(d_);
    // The length counts units of four bytes, so up to 32768 bytes are read. On failure data stays
    // null and counts as no EDID below.
    if (atom != None)
      XRRGetOutputProperty(d_, output_, atom, 0, 32768 / 4, False, False, AnyPropertyType, &type, &format, &n, &after,
                           &data);
    trap.end();
    if (data && format == 8 && n > 0) {
      auto edid = std::make_shared<emu::Edid>();
      std::string why;
      if (emu::parse_edid(std::string(reinterpret_cast<char*>(data), n), edid.get(), &why))
        edid_ = std::move(edid);
      else
        edid_problem_ = "its EDID " + why;
    } else {
      edid_problem_ = "it gives no EDID";
    }
    if (data) XFree(data);
  }

  // Runs after each successful send(), while allocating memory and calling Xlib are still allowed,
  // so that undo_now() finds finished strings.
  void prepare_undo() {
    const std::string xrandr = find_xrandr();
    if (xrandr.empty()) return;
    char mode[32];
    // By id, as several modes of an output can share a name: 75 is written 0x4b.
    std::snprintf(mode, sizeof mode, "0x%lx", static_cast<unsigned long>(own_mode_));
    const char* display = DisplayString(d_);
    // xrandr --display D --output NAME --mode ID
    const std::string words[7] = {xrandr, "--display", display ? display : "", "--output", name_, "--mode", mode};
    for (int i = 0; i < 7; ++i) {
      std::snprintf(g_undo_strings[i], sizeof g_undo_strings[i], "%s", words[i].c_str());
      g_undo_argv[i] = g_undo_strings[i];
    }
    g_undo_argv[7] = nullptr;
    g_undo_ready = true;
    set_immediate_end_undo(undo_now);
  }

  Display* d_;
  Window root_;
  RRCrtc crtc_ = 0;
  RROutput output_ = 0;
  std::string name_;
  std::shared_ptr<const emu::Edid> edid_;
  std::string edid_problem_;
  bool switched_ = false;
  RRMode own_mode_ = 0, added_ = 0;
  Rotation own_rotation_ = RR_Rotate_0;
  std::vector<RROutput> own_outputs_;
  Rect own_, now_;
  Screen own_screen_;
};

}  // namespace

std::unique_ptr<OutputTiming> open_output_timing(std::string* why) {
  Display* d = XOpenDisplay(nullptr);
  if (!d) return *why = "--exact-timing needs an X server (DISPLAY names none that answers)", nullptr;
  int event = 0, error = 0, major = 0, minor = 0;
  // XRRGetScreenResourcesCurrent() came with RandR 1.3: 1.2 is refused, 1.3 and 2.0 pass.
  if (!XRRQueryExtension(d, &event, &error) || !XRRQueryVersion(d, &major, &minor) || (major == 1 && minor < 3) ||
      major < 1) {
    XCloseDisplay(d);
    return *why = "--exact-timing needs RandR 1.3 or later of the X server", nullptr;
  }
  return std::make_unique<RandrOutput>(d);
}

}  // namespace host::window
