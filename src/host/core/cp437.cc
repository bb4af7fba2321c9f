#include "host/core/cp437.h"

#include <string_view>

namespace host {
namespace {

// clang-format off
// 00h-1Fh: the glyphs of the control codes (00h a blank); 7Fh: the house.
constexpr std::u16string_view kLow =
    u" ☺☻♥♦♣♠•◘○◙♂♀♪♫☼"  // 00h
    u"►◄↕‼¶§▬↨↑↓→←∟↔▲▼";  // 10h
// 80h-FFh: accented letters, box drawing, shades and blocks, Greek and
// maths (FFh a blank).
constexpr std::u16string_view kHigh =
    u"ÇüéâäàåçêëèïîìÄÅ"  // 80h
    u"ÉæÆôöòûùÿÖÜ¢£¥₧ƒ"  // 90h
    u"áíóúñÑªº¿⌐¬½¼¡«»"  // A0h
    u"░▒▓│┤╡╢╖╕╣║╗╝╜╛┐"  // B0h
    u"└┴┬├─┼╞╟╚╔╩╦╠═╬╧"  // C0h
    u"╨╤╥╙╘╒╓╫╪┘┌█▄▌▐▀"  // D0h
    u"αßΓπΣσµτΦΘΩδ∞φε∩"  // E0h
    u"≡±≥≤⌠⌡÷≈°∙·√ⁿ²■ ";  // F0h
// clang-format on

}  // namespace

char32_t cp437_to_unicode(uint8_t c) {
  if (c < 0x20) return kLow[c];
  if (c == 0x7F) return U'\u2302';
  if (c < 0x80) return c;
  return kHigh[c - 0x80];
}

void append_utf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

}  // namespace host
