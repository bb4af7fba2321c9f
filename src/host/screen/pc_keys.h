// The PC keyboard by key position: every key of a host keyboard that sits
// where a PC key does, with that key's make code. Each place is named twice,
// as USB keyboards number it (HID usage page 07h, which SDL's scancodes
// are) and as web browsers name it (KeyboardEvent.code), so that a back end
// maps its own key events into the one table; the layout the host uses for
// its characters plays no part.
#pragma once
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace host::screen {

struct PcKey {
  uint8_t make = 0;
  bool extended = false;  // sent with an E0h prefix
  friend bool operator==(const PcKey&, const PcKey&) = default;
};

struct KeyPlace {
  uint16_t usage;    // USB HID keyboard usage
  const char* code;  // KeyboardEvent.code
  PcKey key;
};

/// Every place a PC key has.
std::span<const KeyPlace> key_places();

/// The PC key at a place; nullopt for keys a PC has not.
std::optional<PcKey> pc_key_at_usage(unsigned usage);
std::optional<PcKey> pc_key_named(std::string_view code);

/// The shift and lock state of a key press.
struct Modifiers {
  bool shift = false, ctrl = false, alt = false, num_lock = false, caps_lock = false;
};

/// The BIOS key word of a press of `key`; nullopt when it gives none (the
/// shift keys themselves, a combination the BIOS drops).
std::optional<uint16_t> key_word(std::optional<PcKey> key, const Modifiers& modifiers);

}  // namespace host::screen
