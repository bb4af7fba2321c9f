/*
 * Passes each trace line to whichever of memory, reader and file are set, and quotes raw bytes
 * into printable ASCII that fits on one such line.
 */
#include "emu/trace.h"

namespace emu {

void Trace::line(std::string_view text) {
  if (recording_) lines_.emplace_back(text);
  if (reader_) reader_(text);
  if (file_) {
    // A string_view need not end in NUL, so the length is passed.
    std::fwrite(text.data(), 1, text.size(), file_);
    std::fputc('\n', file_);
  }
}

}  // namespace emu

namespace emu {

std::string c_quoted(std::string_view text) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out = "\"";
  // Unsigned, so bytes from 80h up stay positive and index kHex correctly: 9Ch gives 9 and 12,
  // written \x9C.
  for (unsigned char c : text) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\a': out += "\\a"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\v': out += "\\v"; break;
      default:
        if (c < 0x20 || c >= 0x7F) {
          out += "\\x";
          out += kHex[c >> 4];
          out += kHex[c & 15];
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  out += '"';
  return out;
}

}  // namespace emu
