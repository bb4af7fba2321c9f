// An animated lossless picture (WebP), encoded a frame at a time: what a
// capture is written as. A build without libwebp has the same interface,
// and says that it cannot encode.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

namespace host {

class AnimationEncoder {
 public:
  /// True when this build can encode animations at all.
  static bool available();

  /// A canvas of width x height pixels, looping for ever.
  AnimationEncoder(int width, int height);
  ~AnimationEncoder();
  /// Appends a frame of three bytes a pixel, the canvas's size, shown for
  /// `duration_ms`. False once anything has failed.
  bool add(const uint8_t* rgb, int duration_ms);
  /// The whole animation in *bytes; false with the encoder's reason in *why.
  bool finish(std::string* bytes, std::string* why);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace host
