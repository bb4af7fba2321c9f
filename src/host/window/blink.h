// Text-mode blinking as the card does it: the cursor every 16 frames (8 on,
// 8 off) and characters with attribute bit 7 every 32 frames (16 on, 16
// off), counted at the signal's vertical rate. The frame's picture shows
// both on; the hidden phases are painted over it here.
#pragma once
#include <chrono>
#include <cstdint>
#include <vector>

#include "emu/frame.h"

namespace host::window {

/// Whether anything on the frame blinks: the cursor, or a character with
/// attribute bit 7 while blinking is enabled.
bool frame_has_cursor(const emu::Frame& frame);
bool frame_has_blinking_chars(const emu::Frame& frame);

/// The two half periods at the frame's vertical rate (70 Hz when unknown).
std::chrono::microseconds cursor_half_period(const emu::Frame& frame);
std::chrono::microseconds char_half_period(const emu::Frame& frame);

/// The frame's picture with blinking characters hidden (!chars_on) and the
/// cursor hidden (!cursor_on), into `rgb`. Returns the first and one past
/// the last picture row that differ from the frame's own picture (equal
/// when none does).
std::pair<int, int> paint_blink(const emu::Frame& frame, bool chars_on, bool cursor_on, std::vector<uint8_t>& rgb);

/// The picture rows of the cursor's character row, and of the rows holding
/// blinking characters: the rows a phase change touches.
std::pair<int, int> cursor_rows(const emu::Frame& frame);
std::pair<int, int> blinking_rows(const emu::Frame& frame);

}  // namespace host::window
