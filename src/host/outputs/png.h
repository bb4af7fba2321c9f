// PNG pictures of the emulated monitor: the snapshot writer, `vtu-pc
// screenshot` and the terminal's kitty graphics all send these bytes.
#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "emu/frame.h"
#include "host/core/mode_name.h"

namespace host {

/// The tEXt chunks of a picture: "Mode" (mode_name), "Timing" ("1024x768,
/// 48.65 kHz, 59.99 Hz, 65.000 MHz", " interlaced" after the field rate when
/// so) and "Monitor" ("VGA: in range", or its out-of-range notice).
std::vector<std::pair<std::string, std::string>> text_chunks(const emu::Frame& frame);

/// The frame as PNG bytes at its own resolution: a palette image of just the
/// colours shown (1, 2, 4 or 8 bits a pixel) whenever there are at most 256
/// of them, direct-colour frames too; RGB otherwise. The text_chunks and a
/// pHYs whose x:y pixels-per-unit ratio is frame.pixel_aspect. Empty when
/// the frame holds no picture or the encoder fails.
std::string encode_png(const emu::Frame& frame);

}  // namespace host
