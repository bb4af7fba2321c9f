// The US keyboard's keys: the key words (scan code high, character low) of
// the named keys, and the scan codes of the printable characters. One table
// for the key script, the keyboard BIOS and the host's key readers.
#pragma once
#include <array>
#include <cstdint>
#include <string_view>

namespace emu {

struct NamedKey {
  std::string_view name;  // as a key script writes it
  uint16_t key;
};

// clang-format off
inline constexpr NamedKey kNamedKeys[] = {
  {"ESC",   0x011B}, {"ENTER", 0x1C0D}, {"UP",    0x4800}, {"DOWN",  0x5000},
  {"LEFT",  0x4B00}, {"RIGHT", 0x4D00}, {"HOME",  0x4700}, {"END",   0x4F00},
  {"PGUP",  0x4900}, {"PGDN",  0x5100}, {"TAB",   0x0F09}, {"SPACE", 0x3920},
  {"BKSP",  0x0E08},
  {"F1",    0x3B00}, {"F2",    0x3C00}, {"F3",    0x3D00}, {"F4",    0x3E00},
  {"F5",    0x3F00}, {"F6",    0x4000}, {"F7",    0x4100}, {"F8",    0x4200},
  {"F9",    0x4300}, {"F10",   0x4400}, {"F11",   0x8500}, {"F12",   0x8600},
  // The keypad digits as NumLock on gives them: the key's scan code, the digit.
  {"KP0",   0x5230}, {"KP1",   0x4F31}, {"KP2",   0x5032}, {"KP3",   0x5133},
  {"KP4",   0x4B34}, {"KP5",   0x4C35}, {"KP6",   0x4D36}, {"KP7",   0x4737},
  {"KP8",   0x4838}, {"KP9",   0x4939},
};

// Scan codes of the printable characters 20h-7Eh.
inline constexpr std::array<uint8_t, 95> kPrintableScan{
  0x39, 0x02, 0x28, 0x04, 0x05, 0x06, 0x08, 0x28,  //   ! " # $ % & '
  0x0A, 0x0B, 0x09, 0x0D, 0x33, 0x0C, 0x34, 0x35,  // ( ) * + , - . /
  0x0B, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08,  // 0 1 2 3 4 5 6 7
  0x09, 0x0A, 0x27, 0x27, 0x33, 0x0D, 0x34, 0x35,  // 8 9 : ; < = > ?
  0x03, 0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22,  // @ A B C D E F G
  0x23, 0x17, 0x24, 0x25, 0x26, 0x32, 0x31, 0x18,  // H I J K L M N O
  0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11,  // P Q R S T U V W
  0x2D, 0x15, 0x2C, 0x1A, 0x2B, 0x1B, 0x07, 0x0C,  // X Y Z [ \ ] ^ _
  0x29, 0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22,  // ` a b c d e f g
  0x23, 0x17, 0x24, 0x25, 0x26, 0x32, 0x31, 0x18,  // h i j k l m n o
  0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11,  // p q r s t u v w
  0x2D, 0x15, 0x2C, 0x1A, 0x2B, 0x1B, 0x29,        // x y z { | } ~
};
// clang-format on

/// The scan code of a printable character 20h-7Eh (0 for others).
constexpr uint8_t scan_code_of(char c) {
  const auto u = static_cast<unsigned char>(c);
  return u >= 0x20 && u <= 0x7E ? kPrintableScan[u - 0x20] : 0;
}

/// The key word of the key named `name` exactly as the table writes it
/// ("ESC", "F11"), 0 when no key has that name.
constexpr uint16_t named_key(std::string_view name) {
  for (const NamedKey& k : kNamedKeys) {
    if (k.name == name) return k.key;
  }
  return 0;
}

/// The key word of the key named `prefix` and the number `n` ("F" and 11
/// for F11, "KP" and 5 for KP5), 0 when there is none.
constexpr uint16_t numbered_key(std::string_view prefix, int n) {
  for (const NamedKey& k : kNamedKeys) {
    if (k.name.size() <= prefix.size() || k.name.substr(0, prefix.size()) != prefix) continue;
    int number = 0;
    bool digits = true;
    for (char c : k.name.substr(prefix.size())) {
      digits = digits && c >= '0' && c <= '9';
      number = number * 10 + (c - '0');
    }
    if (digits && number == n) return k.key;
  }
  return 0;
}

}  // namespace emu
