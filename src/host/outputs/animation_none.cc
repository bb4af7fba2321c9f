// The animation encoder of a build without libwebp: it encodes nothing.
#include "host/outputs/animation.h"

namespace host {

struct AnimationEncoder::State {};

bool AnimationEncoder::available() { return false; }
AnimationEncoder::AnimationEncoder(int, int) {}
AnimationEncoder::~AnimationEncoder() = default;
bool AnimationEncoder::add(const uint8_t*, int) { return false; }
bool AnimationEncoder::finish(std::string*, std::string* why) {
  *why = "this vtu was built without libwebp";
  return false;
}

}  // namespace host
