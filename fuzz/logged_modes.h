// What the vtu.log targets share: the modes a plain reading of the digit
// rule finds in a file.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace fuzzing {

/// The modes a plain reading of the digit rule finds in `text` (as DOS text
/// mode reads the file), at most twenty.
inline std::vector<uint16_t> expected_modes(const std::string& text) {
  std::vector<uint16_t> modes;
  uint16_t value = 0;
  for (unsigned char c : text) {
    if (c == '\n') continue;  // a line end does not end a number
    if (c == ',') {
      if (modes.size() < 20) modes.push_back(value);
      value = 0;
    } else if (c >= 0x61) {
      value = static_cast<uint16_t>(value * 16 + (c - 0x61 + 10));
    } else if (c >= 0x41) {
      value = static_cast<uint16_t>(value * 16 + (c - 0x41 + 10));
    } else {
      value = static_cast<uint16_t>(value * 16 + (c - 0x30));
    }
  }
  return modes;
}

}  // namespace fuzzing
