// The text-mode console library: a current text window inside the 80 x 25
// (or larger) text screen, the current attribute, the cursor, character and
// string output that wraps and scrolls inside the window, and rectangle copies
// of screen cells. Coordinates are screen columns and rows counted from 1
// unless a function says otherwise.
#pragma once
#include <cstdint>

namespace platform {

/// The console state, as a text-mode console library reports it.
struct TextInfo {
  uint8_t winleft = 1, wintop = 1, winright = 80, winbottom = 25;  // screen coordinates
  uint8_t attribute = 0x07;                                        // current attribute
  uint8_t normattr = 0x07;                                         // attribute at start-up
  uint8_t currmode = 3;                                            // video mode
  uint8_t screenheight = 25, screenwidth = 80;
  uint8_t curx = 1, cury = 1;  // cursor, relative to the text window, from 1
};

/// Selects a text mode (BIOS mode number) and makes the whole screen the text window.
void con_text_mode(int mode);
/// Makes (left, top)-(right, bottom) the text window; ignored if not on the screen.
void con_window(int left, int top, int right, int bottom);
/// Reports the console state.
void con_get_text_info(TextInfo* info);
/// Selects the foreground colour (0-15; bit 7 of 128 + c sets blink) of later output.
void con_text_color(int colour);
/// Selects the background colour of later output (only three bits are kept).
void con_text_background(int colour);
/// Clears the text window in the current attribute; the cursor goes to (1, 1).
void con_clear();
/// Places the cursor at (x, y) of the text window, counted from 1.
void con_goto(int x, int y);
/// Writes one character at the cursor: "\n" line feed, "\r" return, "\a"
/// bell, "\b" back space; wraps at the right edge and scrolls at the bottom.
void con_put_char(int c);
/// Writes a zero-terminated string with con_put_char. "Direct console output".
void con_put_string(const char* text);
/// Copies the cells of (left, top)-(right, bottom) into `buffer`, row after
/// row, two bytes a cell (character, attribute). False when the rectangle is
/// not wholly on the screen.
bool con_save_rect(int left, int top, int right, int bottom, void* buffer);
/// Puts cells saved by con_save_rect back. False when the rectangle is not
/// wholly on the screen.
bool con_restore_rect(int left, int top, int right, int bottom, const void* buffer);
/// Reads one character without echo (DOS console input). An extended key
/// gives 0 first, then its scan code on the next call.
int con_read_key();

}  // namespace platform
