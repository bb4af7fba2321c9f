// Framed text windows that save the screen beneath them, with titles and drop
// shadows. Frames, titles and shadows are written straight into the colour
// text page; the inside goes through the console library.
#pragma once
#include <cstdint>
#include "platform/console.h"

namespace vtu {

constexpr int16_t WINDOW_OPEN = 0x0001;

struct Window {
  int16_t left, top, list_top, right, bottom;  // inner rectangle, screen coordinates
  uint16_t frame[8];  // top-left, bottom-left, top-right, bottom-right, top, bottom, left, right
  uint16_t frame_attr;
  uint8_t* saved_cells;  // the framed rectangle while open
  const char* title;
  int16_t flags;
  int16_t text_colour;
  int16_t back_colour;
  uint16_t cell_back;
  platform::TextInfo saved_state;
};

/// The eight frame characters of styles 0-4.
extern const uint8_t frame_styles[5][8];

/// A new closed window, or nullptr when the heap is exhausted.
Window* window_create(int16_t left, int16_t top, int16_t list_top, int16_t right, int16_t bottom, int16_t style,
                      uint16_t frame_attr, const char* title, int16_t text_colour, int16_t back_colour,
                      uint16_t cell_back);
/// Saves the framed rectangle, clears the inside and draws the frame.
void window_open(Window* w);
/// Puts the saved cells back and the previous text window.
void window_close(Window* w);
/// Closes the window if open and releases it.
void window_destroy(Window* w);
/// on = 1 dims the shadow cells, on = 0 brightens them.
void window_shadow(Window* w, int16_t on);
/// Draws frame and title.
void window_draw_frame(Window* w);
/// Stores ch | attr | back at (col, row) of the colour text page.
void put_cell(uint16_t ch, int16_t col, int16_t row, uint16_t attr, uint16_t back);
/// Writes a text at the cursor, honouring ESC attribute escapes.
void print_escaped(const char* text);

}  // namespace vtu
