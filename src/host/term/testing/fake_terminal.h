// A small terminal for tests and benchmarks: it reads what the front-end
// writes (cursor moves, colours, erase, UTF-8 text, pictures) into a grid of
// cells, so a test can look at what a person would see.
#pragma once
#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "emu/frame.h"
#include "host/core/cp437.h"

namespace host::term {

class FakeTerminal {
 public:
  struct Cell {
    char32_t ch = U' ';
    emu::Rgb fg{0xAA, 0xAA, 0xAA}, bg{0, 0, 0};
  };
  FakeTerminal(int cols, int rows) : cols_(cols), rows_(rows), grid_(static_cast<size_t>(cols) * rows) {}

  void feed(std::string_view bytes) {
    size_t i = 0;
    while (i < bytes.size()) {
      uint8_t b = static_cast<uint8_t>(bytes[i]);
      if (b == 0x1B) {
        i = escape(bytes, i + 1);
      } else if (b < 0x20 || b == 0x7F) {
        ++controls;  // a control byte the front-end must never send
        ++i;
      } else {
        i = text(bytes, i);
      }
    }
  }

  const Cell& at(int col, int row) const { return grid_[static_cast<size_t>(row) * cols_ + col]; }
  /// The characters of a row as UTF-8 (a wide character once, as a
  /// terminal copies it).
  std::string row_text(int row) const {
    std::string s;
    for (int c = 0; c < cols_; ++c)
      if (at(c, row).ch != kRightHalf) append_utf8(s, at(c, row).ch);
    return s;
  }
  /// True where the cell is the right half of a wide character.
  bool right_half(int col, int row) const { return at(col, row).ch == kRightHalf; }

  /// Two cells: the East Asian wide and full-width characters.
  static bool wide(char32_t cp) {
    return (cp >= 0x1100 && cp <= 0x115F) || (cp >= 0x2E80 && cp <= 0xA4CF && cp != 0x303F) ||
           (cp >= 0xAC00 && cp <= 0xD7A3) || (cp >= 0xF900 && cp <= 0xFAFF) || (cp >= 0xFE30 && cp <= 0xFE4F) ||
           (cp >= 0xFF00 && cp <= 0xFF60) || (cp >= 0xFFE0 && cp <= 0xFFE6);
  }
  /// Every row as UTF-8, each ended by a line feed.
  std::string screen_text() const {
    std::string s;
    for (int r = 0; r < rows_; ++r) s += row_text(r) + "\n";
    return s;
  }

  int cursor_col = 0, cursor_row = 0;
  bool cursor_visible = true;
  int cursor_shape = 0;                // the last DECSCUSR number
  int controls = 0;                    // control bytes seen outside sequences
  int palette_0_15 = 0;                // colours chosen by the 16 themable indices
  int unknown = 0;                     // sequences this model does not know
  std::vector<std::string> apc, dcs;   // kitty commands, sixel images
  std::vector<std::string> osc;        // operating system commands (the title)
  std::vector<std::string> title_ops;  // CSI ... t: the title saved (22) and restored (23)

 private:
  size_t text(std::string_view s, size_t i) {
    uint8_t b = static_cast<uint8_t>(s[i]);
    char32_t cp = b;
    int extra = b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : b >= 0xC0 ? 1 : 0;
    if (extra) cp = b & (0x3F >> extra);
    for (int k = 0; k < extra && i + 1 + k < s.size(); ++k) cp = cp << 6 | (static_cast<uint8_t>(s[i + 1 + k]) & 0x3F);
    const int width = wide(cp) ? 2 : 1;
    if (width == 2 && cursor_col + 1 >= cols_) return i + 1 + extra;  // no room: nothing shows
    if (cursor_col < cols_ && cursor_row < rows_) {
      for (int k = 0; k < width; ++k) {
        // Writing over half of a wide character blanks its other half.
        const int col = cursor_col + k;
        Cell& c = grid_[static_cast<size_t>(cursor_row) * cols_ + col];
        if (c.ch == kRightHalf)
          grid_[static_cast<size_t>(cursor_row) * cols_ + col - 1].ch = U' ';
        else if (wide(c.ch) && col + 1 < cols_)
          grid_[static_cast<size_t>(cursor_row) * cols_ + col + 1].ch = U' ';
        c.ch = k == 0 ? cp : kRightHalf;
        c.fg = fg_;
        c.bg = bg_;
      }
    }
    // Autowrap is off: the last column stays.
    cursor_col = std::min(cursor_col + width, cols_ - 1);
    return i + 1 + extra;
  }

  static size_t string_end(std::string_view s, size_t i) {
    size_t end = s.find("\x1b\\", i);
    return end == std::string_view::npos ? s.size() : end;
  }

  size_t escape(std::string_view s, size_t i) {
    if (i >= s.size()) return i;
    if (s[i] == '_' || s[i] == 'P' || s[i] == ']') {
      size_t end = string_end(s, i + 1);
      (s[i] == '_' ? apc : s[i] == 'P' ? dcs : osc).emplace_back(s.substr(i + 1, end - i - 1));
      return end + 2;
    }
    if (s[i] != '[') {
      ++unknown;
      return i + 1;
    }
    ++i;
    std::string params;
    while (i < s.size() && static_cast<uint8_t>(s[i]) >= 0x20 && static_cast<uint8_t>(s[i]) < 0x40) params += s[i++];
    if (i >= s.size()) return i;
    char final = s[i++];
    csi(params, final);
    return i;
  }

  static std::vector<int> numbers(const std::string& p) {
    std::vector<int> v(1, 0);
    for (char c : p) {
      if (c == ';')
        v.push_back(0);
      else if (c >= '0' && c <= '9')
        v.back() = v.back() * 10 + (c - '0');
    }
    return v;
  }

  emu::Rgb colour_256(int n) {
    if (n < 16) {
      ++palette_0_15;
      return {};
    }
    static constexpr int kLevels[6] = {0, 95, 135, 175, 215, 255};
    if (n >= 232) {
      uint8_t v = static_cast<uint8_t>(8 + 10 * (n - 232));
      return {v, v, v};
    }
    n -= 16;
    return {static_cast<uint8_t>(kLevels[n / 36]), static_cast<uint8_t>(kLevels[n / 6 % 6]),
            static_cast<uint8_t>(kLevels[n % 6])};
  }

  void sgr(const std::vector<int>& v) {
    for (size_t k = 0; k < v.size(); ++k) {
      int n = v[k];
      if ((n == 38 || n == 48) && k + 1 < v.size()) {
        emu::Rgb c;
        if (v[k + 1] == 2 && k + 4 < v.size()) {
          c = {static_cast<uint8_t>(v[k + 2]), static_cast<uint8_t>(v[k + 3]), static_cast<uint8_t>(v[k + 4])};
          k += 4;
        } else if (v[k + 1] == 5 && k + 2 < v.size()) {
          c = colour_256(v[k + 2]);
          k += 2;
        }
        (n == 38 ? fg_ : bg_) = c;
      } else if (n == 0) {
        fg_ = {0xAA, 0xAA, 0xAA};
        bg_ = {};
      } else if ((n >= 30 && n <= 37) || (n >= 40 && n <= 47) || (n >= 90 && n <= 107)) {
        ++palette_0_15;
      } else {
        ++unknown;
      }
    }
  }

  void csi(const std::string& params, char final) {
    if (!params.empty() && params[0] == '?') {
      if (params == "?25" && final == 'h')
        cursor_visible = true;
      else if (params == "?25" && final == 'l')
        cursor_visible = false;
      return;
    }
    if (final == 'q' && !params.empty() && params.back() == ' ') {
      cursor_shape = numbers(params.substr(0, params.size() - 1))[0];
      return;
    }
    std::vector<int> v = numbers(params);
    switch (final) {
      case 'H':
        cursor_row = (v.size() > 0 && v[0] ? v[0] : 1) - 1;
        cursor_col = (v.size() > 1 && v[1] ? v[1] : 1) - 1;
        break;
      case 'm': sgr(v); break;
      case 't': title_ops.push_back(params); break;
      case 'J':
        for (Cell& c : grid_) c = Cell{U' ', fg_, bg_};
        break;
      default: ++unknown;
    }
  }

  static constexpr char32_t kRightHalf = 0xE000;  // the right half of a wide character
  int cols_, rows_;
  std::vector<Cell> grid_;
  emu::Rgb fg_{0xAA, 0xAA, 0xAA}, bg_{0, 0, 0};
};

}  // namespace host::term
