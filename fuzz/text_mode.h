// What the fuzz targets share: a file as DOS text mode reads it.
#pragma once
#include <string>

namespace fuzzing {

/// CR LF reads as one line end and Ctrl-Z ends the file.
inline std::string text_mode(const std::string& bytes) {
  std::string out;
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] == '\x1a') break;
    if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') continue;
    out += bytes[i];
  }
  return out;
}

}  // namespace fuzzing
