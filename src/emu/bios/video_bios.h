// The emulated video BIOS: int 10h (with the VESA functions and the
// double-byte probes) and int 7Ah. It reaches the controller only through its
// ports and the CPU memory window, as the ROM on the card does, so the device
// stays the one place that holds the display state.
#pragma once
#include <cstdint>

#include "emu/bios/banked_memory.h"
#include "emu/bios/bios_ports.h"
#include "platform/interrupts.h"

namespace emu {

class Q5820;
class Machine;
struct ModeInfo;
struct CrtTiming;

/// What the BIOS data area holds (mode at 40:49h, columns at 40:4Ah, rows at
/// 40:84h, cursor at 40:50h, shape at 40:60h), for the state file.
struct BiosState {
  uint16_t mode = 3;
  uint8_t columns = 80, rows = 25, char_height = 16, page = 0;
  uint8_t cursor_col = 0, cursor_row = 0;
  uint8_t cursor_start = 6, cursor_end = 7;
  bool operator==(const BiosState&) const = default;
};

class VideoBios {
 public:
  VideoBios(Machine& machine, Q5820& vga);

  /// The whole int 10h, dispatched on AH (AX=4Fxxh VESA, 50h, 4Bh probes).
  /// Unknown functions leave the registers as they are.
  void int10(platform::Regs& r);
  /// The double-byte service probe: AL=08h -> AL = straps.int7a_al.
  void int7a(platform::Regs& r);
  /// BIOS or VESA number (bit 15 / bit 7 of a BIOS number keeps the memory);
  /// false = refused (unknown, or needs more memory than installed), the
  /// current mode stays.
  bool set_mode(uint16_t mode);

  const BiosState& state() const;
  void set_state(const BiosState&);

  // Services the console library and DOS also use (the int 10h functions).
  void set_cursor(uint8_t col, uint8_t row);
  void teletype(uint8_t ch, uint8_t colour);
  /// AH=06h: rows top..bottom, columns left..right (from 0), `lines` = 0 clears.
  void scroll_up(uint8_t lines, uint8_t attr, uint8_t top, uint8_t left, uint8_t bottom, uint8_t right);
  /// AH=07h, the same window moved down.
  void scroll_down(uint8_t lines, uint8_t attr, uint8_t top, uint8_t left, uint8_t bottom, uint8_t right);

  /// AH=09h (attr_too) / 0Ah: `count` copies of `ch` from the cursor on; the
  /// cursor does not move. In graphics modes `colour` is the pixel colour
  /// (bit 7 = XOR).
  void write_char(uint8_t ch, uint8_t colour, uint16_t count, bool attr_too);
  /// AH=08h: character in the low byte, attribute in the high byte (text
  /// modes; graphics modes match the cell against the font).
  uint16_t read_char();
  /// AH=01h: CH bit 5 hides the cursor.
  void set_cursor_shape(uint8_t start, uint8_t end);

 private:
  uint32_t installed_k();

  const CrtTiming* chosen_timing(const ModeInfo& m, bool* interlaced);
  // Mode set steps, in the order they run.
  void load_palette(const ModeInfo& m);
  void program_attributes(const ModeInfo& m);
  void program_sequencer(const ModeInfo& m);
  void program_graphics(const ModeInfo& m);
  void program_crtc(const ModeInfo& m, uint8_t misc);
  void program_extended(const ModeInfo& m, uint8_t clock_gc15, bool interlaced, const uint8_t* ext);
  void clear_memory();
  void load_font(const ModeInfo& m);

  // The current mode's memory (banked where the mode is) from begin_access
  // to end_access.
  void begin_access();
  void end_access();

  // Text drawing.
  void put_char(uint8_t ch, uint8_t colour, bool attr_too, int col, int row);
  void scroll(int lines, bool up, uint8_t attr, int top, int left, int bottom, int right);
  void write_cursor_position();

  void report_mode(platform::Regs& r);

  // VESA: the controller information and mode information blocks written to
  // ES:DI, and the window bank.
  void vesa(platform::Regs& r);
  void vesa_info(platform::Regs& r);
  void vesa_mode_info(platform::Regs& r);
  void vesa_bank(platform::Regs& r);

  Machine& machine_;
  Q5820& vga_;
  BiosPorts ports_;
  BankedMemory memory_;
  BiosState state_;
  const ModeInfo* mode_ = nullptr;
};

}  // namespace emu
