// The monitor's notices as the window shows them: the framed box of the
// terminal display's OSD, in the video BIOS's 8x16 font, drawn over the
// scaled picture at a size that follows the window's.
#pragma once
#include <cstdint>
#include <string>

#include "host/window/scaler.h"

namespace host::window {

enum class NoticePlace { kTopRight, kCentred };

/// Draws `text` in its framed box over `area` of `dst` (rows `pitch`
/// pixels apart); returns the pixels it covers.
Rect draw_notice_pixels(uint32_t* dst, int pitch, const Rect& area, NoticePlace place, const std::string& text);

}  // namespace host::window
