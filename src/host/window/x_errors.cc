/*
 * Puts a filter in front of Xlib's process-wide error handler, looked up at run time, and passes
 * on what it does not drop.
 */
#include "host/window/x_errors.h"

#include <X11/Xlib.h>
#include <X11/Xproto.h>
#include <dlfcn.h>

namespace host::window {
namespace {

using ErrorHandler = int (*)(Display*, XErrorEvent*);
using SetErrorHandler = ErrorHandler (*)(ErrorHandler);

ErrorHandler previous_handler = nullptr;

int forgiving_handler(Display* display, XErrorEvent* error) {
  // Both must match: a BadWindow from X_MapWindow, say, still goes on.
  if (error->error_code == BadWindow && error->request_code == X_SendEvent) return 0;
  return previous_handler ? previous_handler(display, error) : 0;
}

}  // namespace

void forgive_late_wakeups() {
  static bool installed = false;
  // A second install would store forgiving_handler as its own previous_handler, and the next
  // passed-on error would recurse without end.
  if (installed) return;
  // libX11 is SDL's, loaded with it; vtu does not link it itself.
  void* x11 = ::dlopen("libX11.so.6", RTLD_NOW | RTLD_NOLOAD);
  if (!x11) return;
  auto set = reinterpret_cast<SetErrorHandler>(::dlsym(x11, "XSetErrorHandler"));
  if (set) {
    previous_handler = set(forgiving_handler);
    installed = true;
  }
  ::dlclose(x11);
}

}  // namespace host::window
