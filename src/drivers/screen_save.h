// The text screen that a one-mode test saves before it sets its mode and puts
// back afterwards.
#pragma once
#include <cstdint>

namespace vtu {

constexpr int kScreenBufferBytes = 5000;

/// Allocates the screen buffer and copies rows 1-25, columns 1 to
/// screen_columns into it. Ends the program with "Allocation Failed ...\n"
/// when the heap has no room.
uint8_t* save_text_screen();
/// Copies the buffer back to the same rectangle and frees it.
void restore_text_screen(uint8_t* buffer);

}  // namespace vtu
