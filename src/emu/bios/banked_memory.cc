/*
 * Reads, writes and fills display memory by linear address, either straight from the window base
 * or, while access_ is held, through one 64 KB bank at A0000h. begin() chooses between the two and
 * end() undoes it, so accesses belong between those calls. Reads and writes remember their banks
 * separately, and a bank register is written only when its bank changes.
 */
#include "emu/bios/banked_memory.h"

#include <algorithm>

#include "emu/q5820.h"

namespace emu {

namespace {
constexpr uint32_t kBankedWindow = 0xA0000;
}

void BankedMemory::begin(bool banked, uint32_t window_base) {
  base_ = window_base;
  // -1 matches no bank, so the first banked access programs its register whatever that held.
  read_bank_ = write_bank_ = -1;
  if (!banked) return;
  access_.emplace(ports_);
  saved_gc10_ = ports_.gc_read(0x10);
  saved_gc11_ = ports_.gc_read(0x11);
}

void BankedMemory::end() {
  if (!access_) return;
  // Before the reset, while the extended registers are still open.
  ports_.gc_write(0x10, saved_gc10_);
  ports_.gc_write(0x11, saved_gc11_);
  access_.reset();
}

uint8_t BankedMemory::read(uint32_t address) {
  if (!access_) return ports_.vga().mem_read(base_ + address);
  const int bank = static_cast<int>(address >> 16);
  if (bank != read_bank_) {
    ports_.gc_write(0x11, 0x80 | bank);
    read_bank_ = bank;
  }
  return ports_.vga().mem_read(kBankedWindow + (address & 0xFFFF));
}

void BankedMemory::select_write_bank(uint32_t address) {
  const int bank = static_cast<int>(address >> 16);
  if (bank != write_bank_) {
    ports_.gc_write(0x10, 0x80 | bank);
    write_bank_ = bank;
  }
}

void BankedMemory::write(uint32_t address, uint8_t value) {
  if (!access_) {
    ports_.vga().mem_write(base_ + address, value);
    return;
  }
  select_write_bank(address);
  ports_.vga().mem_write(kBankedWindow + (address & 0xFFFF), value);
}

void BankedMemory::fill(uint32_t address, uint32_t count, uint8_t even, uint8_t odd) {
  if (!access_) {
    ports_.vga().mem_fill(base_ + address, count, even, odd);
    return;
  }
  // A bank at a time; banks start at even addresses, so the pattern holds.
  while (count > 0) {
    // Stops at the bank's end: 20h bytes from 1FFF0h go as 10h in bank 1 and 10h in bank 2.
    const uint32_t n = std::min(count, 0x10000 - (address & 0xFFFF));
    select_write_bank(address);
    ports_.vga().mem_fill(kBankedWindow + (address & 0xFFFF), n, even, odd);
    address += n;
    count -= n;
  }
}

}  // namespace emu
