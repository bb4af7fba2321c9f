// PNG pictures of the emulated monitor: the snapshot writer, `vtu-pc
// screenshot` and the terminal's kitty graphics all send these bytes.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "emu/frame.h"
#include "host/core/mode_name.h"

namespace host {

/// The tEXt chunks of a picture: "Mode" (mode_name), "Timing" ("1024x768,
/// 48.65 kHz, 59.99 Hz, 65.000 MHz", " interlaced" after the field rate when
/// so) and "Monitor" (monitor_verdict).
std::vector<std::pair<std::string, std::string>> text_chunks(const emu::Frame& frame);

/// The monitor and its verdict on the frame's signal: "VGA: in range",
/// "VGA: Out of range  H 48.4 kHz  V 60 Hz"; a monitor known by its EDID
/// with its ranges and the limit it misses: "DELL P992 (H 30-54 kHz, V
/// 50-120 Hz): Out of range  H 57.9 kHz  V 72 Hz (H 57.9 kHz above 54 kHz)".
std::string monitor_verdict(const emu::Frame& frame);

/// The frame as PNG bytes at its own resolution: a palette image of just the
/// colours shown (1, 2, 4 or 8 bits a pixel) whenever there are at most 256
/// of them, direct-colour frames too; RGB otherwise. The text_chunks and a
/// pHYs whose x:y pixels-per-unit ratio is frame.pixel_aspect. Empty when
/// the frame holds no picture or the encoder fails.
std::string encode_png(const emu::Frame& frame);

/// encode_png with its buffers kept from one picture to the next, made
/// with the first (one thread at a time).
class PngEncoder {
 public:
  PngEncoder();
  ~PngEncoder();
  PngEncoder(const PngEncoder&) = delete;
  PngEncoder& operator=(const PngEncoder&) = delete;
  std::string encode(const emu::Frame& frame);

 private:
  struct Work;
  std::unique_ptr<Work> work_;
};

}  // namespace host
