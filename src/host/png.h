// PNG pictures of the emulated monitor: the snapshot writer, `vtu-pc
// screenshot` and the terminal's kitty graphics all send these bytes.
#pragma once
#include <cstdint>
#include <string>

#include "emu/frame.h"

namespace host {

/// The mode's name as pictures and their files carry it: "03h", "105h".
std::string mode_name(uint16_t mode);

/// The frame as PNG bytes at its own resolution: indexed with the hardware
/// palette when frame.indexed, RGB otherwise; a tEXt "Mode" (mode_name) and a
/// pHYs whose x:y pixels-per-unit ratio is frame.pixel_aspect. Empty when the
/// frame holds no picture or the encoder fails.
std::string encode_png(const emu::Frame& frame);

}  // namespace host
