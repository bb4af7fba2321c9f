#include "emu/bios/video_bios.h"

#include <cstdio>

#include "emu/machine.h"
#include "emu/q5820.h"

namespace emu {

// First cut: the class links; the services follow in the next commits.
VideoBios::VideoBios(Machine& machine, Q5820& vga) : machine_(machine), vga_(vga) {}

void VideoBios::int10(platform::Regs&) { std::fputs("vtu-pc: video BIOS not built yet\n", stderr); }
void VideoBios::int7a(platform::Regs& r) {
  if (r.al() == 0x08) r.set_al(machine_.straps().int7a_al);
}
bool VideoBios::set_mode(uint16_t) { return false; }
const BiosState& VideoBios::state() const { return state_; }
void VideoBios::set_state(const BiosState& s) { state_ = s; }
void VideoBios::set_cursor(uint8_t col, uint8_t row) {
  state_.cursor_col = col;
  state_.cursor_row = row;
}
void VideoBios::teletype(uint8_t, uint8_t) {}
void VideoBios::scroll_up(uint8_t, uint8_t, uint8_t, uint8_t, uint8_t, uint8_t) {}
void VideoBios::scroll_down(uint8_t, uint8_t, uint8_t, uint8_t, uint8_t, uint8_t) {}
void VideoBios::write_char(uint8_t, uint8_t, uint16_t, bool) {}
uint16_t VideoBios::read_char() const { return 0; }
void VideoBios::set_cursor_shape(uint8_t start, uint8_t end) {
  state_.cursor_start = start;
  state_.cursor_end = end;
}

}  // namespace emu
