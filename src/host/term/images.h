// Pictures for terminals that draw them: the kitty graphics protocol (PNG)
// and sixel.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "emu/frame.h"

namespace host::term {

std::string base64_encode(const std::string& bytes);

/// The kitty commands that show `png` as image `id` over `cols` x `rows`
/// cells from the cursor, in chunks of at most 4096 payload bytes; the
/// cursor does not move.
std::string kitty_image(const std::string& png, uint32_t id, int cols, int rows);
/// Deletes image `id` and its placements.
std::string kitty_delete(uint32_t id);

/// A rectangle of pixels.
struct PixelRect {
  int x = 0, y = 0, width = 0, height = 0;
};

/// Shows the part `source` of the sent image `id` again over `cols` x
/// `rows` cells from the cursor, as placement `placement`; the cursor does
/// not move. kitty_image makes placement 1, the whole picture.
std::string kitty_place(uint32_t id, uint32_t placement, const PixelRect& source, int cols, int rows);
/// Takes placement `placement` of image `id` off the screen; the image stays.
std::string kitty_unplace(uint32_t id, uint32_t placement);

/// A picture of at most 256 colours: one palette index a pixel.
struct IndexedImage {
  int width = 0, height = 0;
  std::vector<uint8_t> index;
  std::vector<emu::Rgb> palette;
};

/// The frame's picture resampled (nearest pixel) to width x height; frames
/// of more than 256 colours get the 256 colours that serve them best.
IndexedImage resample(const emu::Frame& frame, int width, int height);
/// The part `part` of that width x height resampling.
IndexedImage resample(const emu::Frame& frame, int width, int height, const PixelRect& part);

/// One sixel image (DCS q ... ST) with raster attributes, the palette, and
/// run-length coded bands of six rows.
std::string sixel_image(const IndexedImage& image);

}  // namespace host::term
