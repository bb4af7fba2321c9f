/*
 * Feeds packed RGB frames to libwebp's animation encoder and assembles the picture in memory. The
 * constructor sets up lossless coding, add() places each frame at a running timestamp, and
 * finish() closes the last frame and copies the result out. A failure clears the shared ok flag,
 * after which add() does nothing and finish() gives the reason.
 */
#include <webp/encode.h>
#include <webp/mux.h>

#include "host/outputs/animation.h"

namespace host {

struct AnimationEncoder::State {
  WebPAnimEncoder* encoder = nullptr;
  WebPConfig config;
  int width = 0, height = 0;
  // Milliseconds: the start of the next frame, and so the end of the last one when finish() runs.
  int timestamp = 0;
  bool ok = false;
  std::string why;
};

bool AnimationEncoder::available() { return true; }

AnimationEncoder::AnimationEncoder(int width, int height) : state_(std::make_unique<State>()) {
  State& s = *state_;
  s.width = width;
  s.height = height;
  WebPAnimEncoderOptions options;
  if (!WebPAnimEncoderOptionsInit(&options) || !WebPConfigInit(&s.config) || !WebPConfigLosslessPreset(&s.config, 0)) {
    s.why = "the WebP encoder cannot be set up";
    return;
  }
  options.anim_params.loop_count = 0;
  options.allow_mixed = 0;  // every frame lossless
  s.config.exact = 1;
  s.encoder = WebPAnimEncoderNew(width, height, &options);
  s.ok = s.encoder != nullptr;
}

AnimationEncoder::~AnimationEncoder() {
  if (state_->encoder) WebPAnimEncoderDelete(state_->encoder);
}

bool AnimationEncoder::add(const uint8_t* rgb, int duration_ms) {
  State& s = *state_;
  if (!s.ok) return false;
  WebPPicture picture;
  if (!WebPPictureInit(&picture)) return s.ok = false;
  picture.use_argb = 1;
  picture.width = s.width;
  picture.height = s.height;
  s.ok = WebPPictureImportRGB(&picture, rgb, s.width * 3) &&
         WebPAnimEncoderAdd(s.encoder, &picture, s.timestamp, &s.config);
  WebPPictureFree(&picture);
  s.timestamp += duration_ms;
  return s.ok;
}

bool AnimationEncoder::finish(std::string* bytes, std::string* why) {
  State& s = *state_;
  WebPData data;
  WebPDataInit(&data);
  // The null frame marks the end time; it is what gives the last frame its duration.
  s.ok =
      s.ok && WebPAnimEncoderAdd(s.encoder, nullptr, s.timestamp, nullptr) && WebPAnimEncoderAssemble(s.encoder, &data);
  if (!s.ok) {
    *why = !s.why.empty() ? s.why : s.encoder ? WebPAnimEncoderGetError(s.encoder) : "no encoder";
    WebPDataClear(&data);
    return false;
  }
  // Copied before WebPDataClear() frees the encoder's buffer.
  bytes->assign(reinterpret_cast<const char*>(data.bytes), data.size);
  WebPDataClear(&data);
  return true;
}

}  // namespace host
