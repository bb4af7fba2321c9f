// The standard 256-colour DAC contents, 6 bits a component: what the
// controller holds at power-on and what the video BIOS loads for the
// 256-colour and direct-colour modes. 0-15 the text colours, 16-31 a grey
// ramp, 32-247 nine rings of 24 hues (three intensities by three
// saturations), 248-255 black.
#pragma once
#include <array>
#include <cstdint>

namespace emu {

using Dac6 = std::array<uint8_t, 3>;

/// The 256 colours, red, green, blue of 6 bits each.
const std::array<Dac6, 256>& default_palette();

}  // namespace emu
