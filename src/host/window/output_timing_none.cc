// The exact timing of a build without libXrandr: no output can be switched.
#include "host/window/output_timing.h"

namespace host::window {

std::unique_ptr<OutputTiming> open_output_timing(std::string* why) {
  *why = "--exact-timing needs X11 with RandR, and this vtu was built without libXrandr";
  return nullptr;
}

}  // namespace host::window
