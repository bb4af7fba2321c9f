// VGA I/O ports: 8-bit input and output, and 16-bit output. A 16-bit output
// to an index port carries the index in the low byte and the value in the
// high byte, as one bus cycle.
#pragma once
#include <cstdint>

namespace platform {

/// Reads one byte from an I/O port.
uint8_t in8(uint16_t port);
/// Writes one byte to an I/O port.
void out8(uint16_t port, uint8_t value);
/// Writes a 16-bit word to an I/O port (low byte to port, high byte to port + 1).
void out16(uint16_t port, uint16_t value);

}  // namespace platform
