// The video memory of the current mode as the BIOS addresses it: linear
// byte addresses of the mode's own layout from its window base, banked
// through the 64 KB window at A0000h in the extended modes.
#pragma once
#include <cstdint>
#include <optional>

#include "emu/bios/bios_ports.h"

namespace emu {

class BankedMemory {
 public:
  explicit BankedMemory(BiosPorts& ports) : ports_(ports) {}

  /// Opens the bank registers of a banked mode and saves GC 10h and 11h;
  /// end() puts them and the access control back.
  void begin(bool banked, uint32_t window_base);
  void end();

  uint8_t read(uint32_t address);
  void write(uint32_t address, uint8_t value);
  /// `count` bytes from `address`: `even` at even addresses, `odd` at odd.
  void fill(uint32_t address, uint32_t count, uint8_t even, uint8_t odd);

 private:
  void select_write_bank(uint32_t address);

  BiosPorts& ports_;
  uint32_t base_ = 0xA0000;
  std::optional<ExtendedAccess> access_;
  uint8_t saved_gc10_ = 0, saved_gc11_ = 0;
  int read_bank_ = -1, write_bank_ = -1;
};

}  // namespace emu
