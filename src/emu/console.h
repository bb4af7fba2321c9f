// The text-mode console library: a text window in screen coordinates (from
// 1), the current attribute, and output written straight into the text page
// in video memory at the BIOS cursor, wrapping at the window's right edge and
// scrolling the window at its bottom.
#pragma once
#include <cstdint>

#include "platform/console.h"

namespace emu {

class Machine;

class Console {
 public:
  explicit Console(Machine& machine) : machine_(machine) {}

  /// Back to the start-up state: the whole screen, attribute 07h.
  void reset();

  void text_mode(int mode);
  void window(int left, int top, int right, int bottom);
  platform::TextInfo text_info() const;
  void text_color(int colour);
  void text_background(int colour);
  void clear();
  void go_to(int x, int y);
  void put_char(int c);
  void put_string(const char* text);
  bool save_rect(int left, int top, int right, int bottom, void* buffer);
  bool restore_rect(int left, int top, int right, int bottom, const void* buffer);

  uint8_t attribute() const { return attribute_; }

 private:
  int columns() const;
  int rows() const;
  uint32_t text_page() const;  // physical address of the text page
  bool on_screen(int left, int top, int right, int bottom) const;
  void line_feed(int* row);

  Machine& machine_;
  int left_ = 1, top_ = 1, right_ = 80, bottom_ = 25;
  uint8_t attribute_ = 0x07;
  uint8_t normattr_ = 0x07;
};

}  // namespace emu
