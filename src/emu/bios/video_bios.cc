#include "emu/bios/video_bios.h"

#include "emu/bios/mode_table.h"
#include "emu/machine.h"
#include "emu/q5820.h"

namespace emu {

VideoBios::VideoBios(Machine& machine, Q5820& vga) : machine_(machine), vga_(vga) {
  mode_ = find_mode(state_.mode);
}

// Ports -----------------------------------------------------------------------

uint8_t VideoBios::in(uint16_t port) { return vga_.io_read(port); }
void VideoBios::out(uint16_t port, uint8_t value) { vga_.io_write(port, value); }

uint8_t VideoBios::gc_read(uint8_t index) {
  out(0x3CE, index);
  return in(0x3CF);
}
void VideoBios::gc_write(uint8_t index, uint8_t value) {
  out(0x3CE, index);
  out(0x3CF, value);
}
uint8_t VideoBios::seq_read(uint8_t index) {
  out(0x3C4, index);
  return in(0x3C5);
}
void VideoBios::seq_write(uint8_t index, uint8_t value) {
  out(0x3C4, index);
  out(0x3C5, value);
}
uint16_t VideoBios::crtc_port() { return (in(0x3CC) & 0x01) ? 0x3D4 : 0x3B4; }
uint8_t VideoBios::crtc_read(uint8_t index) {
  const uint16_t port = crtc_port();
  out(port, index);
  return in(port + 1);
}
void VideoBios::crtc_write(uint8_t index, uint8_t value) {
  const uint16_t port = crtc_port();
  out(port, index);
  out(port + 1, value);
}
void VideoBios::attr_write(uint8_t index, uint8_t value) {
  in(0x3DA);  // the flip-flop to the index state
  out(0x3C0, index);
  out(0x3C0, value);
}

// The memory-size strap in GC 12h bits 0-1: 256K, 512K, 1M, 2M.
uint32_t VideoBios::installed_k() {
  const uint8_t access = gc_read(0xFF);
  gc_write(0xFF, 0x07);
  const uint8_t code = gc_read(0x12) & 0x03;
  // After 00h was written GC FFh reads the identification value; writing
  // 00h back gives the same reads and keeps the registers locked.
  gc_write(0xFF, access == machine_.straps().id ? 0x00 : access);
  return 256u << code;
}

// State -------------------------------------------------------------------------

const BiosState& VideoBios::state() const { return state_; }

void VideoBios::set_state(const BiosState& s) {
  state_ = s;
  if (const ModeInfo* m = find_mode(s.mode)) mode_ = m;
}

// int 10h -----------------------------------------------------------------------

void VideoBios::int10(platform::Regs& r) {
  switch (r.ah()) {
    case 0x00:  // set mode; AL bit 7 keeps the memory
      set_mode(r.al());
      break;
    case 0x01:
      set_cursor_shape(r.ch(), r.cl());
      break;
    case 0x02:
      set_cursor(r.dl(), r.dh());
      break;
    case 0x03:
      r.dx = (state_.cursor_row << 8) | state_.cursor_col;
      r.cx = (state_.cursor_start << 8) | state_.cursor_end;
      break;
    case 0x05:  // one display page: only page 0 is accepted
      if (r.al() == 0) state_.page = 0;
      break;
    case 0x06:
      scroll_up(r.al(), r.bh(), r.ch(), r.cl(), r.dh(), r.dl());
      break;
    case 0x07:
      scroll_down(r.al(), r.bh(), r.ch(), r.cl(), r.dh(), r.dl());
      break;
    case 0x08:
      r.ax = read_char();
      break;
    case 0x09:
      write_char(r.al(), r.bl(), r.cx, true);
      break;
    case 0x0A:
      write_char(r.al(), r.bl(), r.cx, false);
      break;
    case 0x0E:
      teletype(r.al(), r.bl());
      break;
    case 0x0F: {
      uint8_t number = state_.mode & 0xFF;
      if (state_.mode >= 0x100 && controller_number(state_.mode) != 0) number = controller_number(state_.mode);
      r.set_al(number);
      r.set_ah(state_.columns);
      r.set_bh(state_.page);
      break;
    }
    case 0x11:
      if (r.al() == 0x30) {  // font information: height and rows - 1
        r.cx = state_.char_height;
        r.set_dl(state_.rows - 1);
      }
      break;
    case 0x1A:
      if (r.al() == 0x00) {  // display combination: colour VGA, no second display
        r.set_al(0x1A);
        r.bx = 0x0008;
      }
      break;
    case 0x4B:
      if (r.al() == 0x80) r.set_al(machine_.straps().dbcs_4b80_al);
      break;
    case 0x4F:
      switch (r.al()) {
        case 0x02:
          // No linear frame buffer (BX bit 14): the window is all there is.
          r.ax = !(r.bx & 0x4000) && set_mode(r.bx) ? 0x004F : 0x014F;
          break;
        case 0x03:
          r.bx = state_.mode;
          r.ax = 0x004F;
          break;
        default:  // the info blocks have no memory to go to on this machine
          r.ax = 0x014F;
          break;
      }
      break;
    case 0x50:
      if (r.al() == 0x01) {
        r.set_al(machine_.straps().dbcs_5001_al);
        r.bx = machine_.straps().dbcs_5001_bx;
      }
      break;
    default:
      break;
  }
}

void VideoBios::int7a(platform::Regs& r) {
  if (r.al() == 0x08) r.set_al(machine_.straps().int7a_al);
}

}  // namespace emu
