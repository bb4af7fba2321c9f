// The tables that give each mode number the screen its test shows.
#pragma once
#include <cstddef>
#include <cstdint>

namespace vtu {

using ModeScreen = void (*)();

struct ScreenOfMode {
  uint16_t mode;
  ModeScreen screen;
};

/// The screen `table` gives `mode`, or nullptr when the mode has none there.
template <std::size_t N>
ModeScreen screen_of(const ScreenOfMode (&table)[N], uint16_t mode) {
  for (const ScreenOfMode& entry : table) {
    if (entry.mode == mode) return entry.screen;
  }
  return nullptr;
}

}  // namespace vtu
