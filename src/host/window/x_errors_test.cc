#include "host/window/x_errors.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#ifdef VTU_HAVE_XTEST
#include <X11/Xproto.h>

#include "host/window/testing/xvfb_fixture.h"

namespace host::window {
namespace {

std::vector<int> seen_requests;  // what reached the handler that was there before

int recording_handler(Display*, XErrorEvent* e) {
  seen_requests.push_back(e->request_code);
  return 0;
}

// A message sent to a window that is gone (SDL's wake of a window destroyed
// a moment before) is forgiven; any other error still reaches the handler
// that was there before, as SDL's and Xlib's own do.
TEST(XErrors, ASendEventToAGoneWindowIsForgivenOtherErrorsPassOn) {
  testing::Xvfb server;
  std::string why;
  if (!server.start(&why)) GTEST_SKIP() << why;
  Display* d = XOpenDisplay(server.name().c_str());
  ASSERT_NE(d, nullptr);
  XSetErrorHandler(recording_handler);
  forgive_late_wakeups();

  const Window gone = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 10, 10, 0, 0, 0);
  XDestroyWindow(d, gone);
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = gone;
  e.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
  e.xclient.format = 32;
  XSendEvent(d, gone, False, NoEventMask, &e);
  XSync(d, False);
  EXPECT_TRUE(seen_requests.empty());

  XMapWindow(d, gone);
  XSync(d, False);
  EXPECT_EQ(seen_requests, std::vector<int>{X_MapWindow});
  XCloseDisplay(d);
}

}  // namespace
}  // namespace host::window
#endif
