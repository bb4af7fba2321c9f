#include "emu/bios/video_bios.h"

#include "emu/bios/memory_model.h"
#include "emu/bios/mode_table.h"
#include "emu/machine.h"
#include "emu/q5820.h"

namespace emu {

VideoBios::VideoBios(Machine& machine, Q5820& vga)
    : machine_(machine), vga_(vga), ports_(vga, machine.straps().id), memory_(ports_) {
  mode_ = find_mode(state_.mode);
}

// The memory-size strap in GC 12h bits 0-1.
uint32_t VideoBios::installed_k() {
  ExtendedAccess open(ports_);
  return installed_vram_bytes(ports_.gc_read(0x12) & 0x03) / 1024;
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
      vesa(r);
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

// VESA --------------------------------------------------------------------------

// AX=4Fxxh, dispatched on AL; AX = 004Fh for success, 014Fh for failure.
void VideoBios::vesa(platform::Regs& r) {
  switch (r.al()) {
    case 0x00:
      vesa_info(r);
      break;
    case 0x01:
      vesa_mode_info(r);
      break;
    case 0x02:
      // No linear frame buffer (BX bit 14): the window is all there is.
      r.ax = !(r.bx & 0x4000) && set_mode(r.bx) ? 0x004F : 0x014F;
      break;
    case 0x03:
      r.bx = state_.mode;
      r.ax = 0x004F;
      break;
    case 0x05:
      vesa_bank(r);
      break;
    default:
      r.ax = 0x014F;
      break;
  }
}

namespace {

// The VESA modes, for the list in the controller information block.
constexpr uint16_t kVesaModes[] = {0x101, 0x102, 0x103, 0x104, 0x105, 0x106, 0x107, 0x110,
                                   0x111, 0x112, 0x113, 0x114, 0x115, 0x116, 0x117};

}  // namespace

// 4F00h: the 256-byte controller information block at ES:DI. The OEM name and
// the mode list live in the block's own reserved bytes (from offset 20h and
// 60h), since this machine has no ROM to point into.
void VideoBios::vesa_info(platform::Regs& r) {
  auto put8 = [&](unsigned at, uint8_t v) { machine_.write8(r.es, static_cast<uint16_t>(r.di + at), v); };
  auto put16 = [&](unsigned at, uint16_t v) {
    put8(at, v & 0xFF);
    put8(at + 1, v >> 8);
  };
  for (unsigned i = 0; i < 256; ++i) put8(i, 0);
  const char* sig = "VESA";
  for (unsigned i = 0; i < 4; ++i) put8(i, sig[i]);
  put16(0x04, 0x0102);
  put16(0x06, static_cast<uint16_t>(r.di + 0x60));  // OEM name
  put16(0x08, r.es);
  put16(0x0E, static_cast<uint16_t>(r.di + 0x20));  // mode list
  put16(0x10, r.es);
  put16(0x12, static_cast<uint16_t>(installed_k() / 64));
  unsigned at = 0x20;
  for (uint16_t m : kVesaModes) {
    put16(at, m);
    at += 2;
  }
  put16(at, 0xFFFF);
  const char* oem = "Q5820";
  for (unsigned i = 0; oem[i]; ++i) put8(0x60 + i, oem[i]);
  r.ax = 0x004F;
}

// 4F01h: the mode information block of mode CX at ES:DI; 014Fh for a mode the
// BIOS does not have.
void VideoBios::vesa_mode_info(platform::Regs& r) {
  const ModeInfo* m = find_mode(r.cx & 0x3FFF);
  if (m == nullptr || m->number < 0x100) {
    r.ax = 0x014F;
    return;
  }
  auto put8 = [&](unsigned at, uint8_t v) { machine_.write8(r.es, static_cast<uint16_t>(r.di + at), v); };
  auto put16 = [&](unsigned at, uint16_t v) {
    put8(at, v & 0xFF);
    put8(at + 1, v >> 8);
  };
  for (unsigned i = 0; i < 256; ++i) put8(i, 0);
  const bool fits = m->memory_k <= installed_k();
  // supported (when the memory is there), extended information, BIOS text, colour, graphics
  put16(0x00, (fits ? 0x01 : 0x00) | 0x02 | 0x04 | 0x08 | 0x10);
  put8(0x02, 0x07);  // window A: present, readable, writable
  put16(0x04, 64);   // granularity, KB
  put16(0x06, 64);   // window size, KB
  put16(0x08, 0xA000);
  put16(0x10, m->pitch);
  put16(0x12, m->width);
  put16(0x14, m->height);
  put8(0x16, 8);
  put8(0x17, m->char_height);
  const VesaLayout layout = memory_model(m->model).vesa_layout();
  put8(0x18, layout.planes);
  put8(0x19, layout.bits_per_pixel);
  put8(0x1A, 1);
  put8(0x1B, layout.memory_model);
  put8(0x1D, 0);
  put8(0x1E, 1);
  if (layout.memory_model == 6) {
    for (unsigned i = 0; i < 8; ++i) put8(0x1F + i, layout.masks[i]);
  }
  r.ax = 0x004F;
}

// 4F05h: BH=00h selects bank DX in window BL (the read and write banks move
// together); BH=01h returns the bank in DX.
void VideoBios::vesa_bank(platform::Regs& r) {
  if (r.bl() != 0 || r.bh() > 1 || (r.bh() == 0 && r.dx > 0x7F)) {
    r.ax = 0x014F;
    return;
  }
  {
    ExtendedAccess open(ports_);
    if (r.bh() == 0) {
      ports_.gc_write(0x10, 0x80 | r.dx);
      ports_.gc_write(0x11, 0x80 | r.dx);
    } else {
      r.dx = ports_.gc_read(0x10) & 0x7F;
    }
  }
  r.ax = 0x004F;
}

void VideoBios::int7a(platform::Regs& r) {
  if (r.al() == 0x08) r.set_al(machine_.straps().int7a_al);
}

}  // namespace emu
