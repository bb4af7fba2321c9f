#include "emu/bios/video_bios.h"

#include "emu/bios/memory_model.h"
#include "emu/bios/mode_table.h"
#include "emu/machine.h"
#include "emu/ports.h"
#include "emu/q5820.h"

namespace emu {

VideoBios::VideoBios(Machine& machine, Q5820& vga)
    : machine_(machine), vga_(vga), ports_(vga, machine.straps().id), memory_(ports_) {
  mode_ = find_mode(state_.mode);
}

// The memory-size strap in GC 12h bits 0-1.
uint32_t VideoBios::installed_k() {
  ExtendedAccess open(ports_);
  return installed_vram_bytes(ports_.gc_read(gc::kConfig) & 0x03) / 1024;
}

// State -------------------------------------------------------------------------

const BiosState& VideoBios::state() const { return state_; }

void VideoBios::set_state(const BiosState& s) {
  state_ = s;
  if (const ModeInfo* m = find_mode(s.mode)) mode_ = m;
}

// int 10h -----------------------------------------------------------------------

// The int 10h functions by AH, each taking its arguments from the registers
// and leaving its results there. AH absent from the table: nothing changes.
void VideoBios::int10(platform::Regs& regs) {
  using Regs = platform::Regs;
  struct Function {
    uint8_t ah;
    void (*run)(VideoBios& b, Regs& r);
  };
  // clang-format off
  static constexpr Function kFunctions[] = {
    {0x00, [](VideoBios& b, Regs& r) { b.set_mode(r.al()); }},  // AL bit 7 keeps the memory
    {0x01, [](VideoBios& b, Regs& r) { b.set_cursor_shape(r.ch(), r.cl()); }},
    {0x02, [](VideoBios& b, Regs& r) { b.set_cursor(r.dl(), r.dh()); }},
    {0x03, [](VideoBios& b, Regs& r) {
       r.dx = (b.state_.cursor_row << 8) | b.state_.cursor_col;
       r.cx = (b.state_.cursor_start << 8) | b.state_.cursor_end;
     }},
    {0x05, [](VideoBios& b, Regs& r) { if (r.al() == 0) b.state_.page = 0; }},  // one page: only 0 is accepted
    {0x06, [](VideoBios& b, Regs& r) { b.scroll_up(r.al(), r.bh(), r.ch(), r.cl(), r.dh(), r.dl()); }},
    {0x07, [](VideoBios& b, Regs& r) { b.scroll_down(r.al(), r.bh(), r.ch(), r.cl(), r.dh(), r.dl()); }},
    {0x08, [](VideoBios& b, Regs& r) { r.ax = b.read_char(); }},
    {0x09, [](VideoBios& b, Regs& r) { b.write_char(r.al(), r.bl(), r.cx, true); }},
    {0x0A, [](VideoBios& b, Regs& r) { b.write_char(r.al(), r.bl(), r.cx, false); }},
    {0x0E, [](VideoBios& b, Regs& r) { b.teletype(r.al(), r.bl()); }},
    {0x0F, [](VideoBios& b, Regs& r) { b.report_mode(r); }},
    {0x11, [](VideoBios& b, Regs& r) {
       if (r.al() != 0x30) return;  // font information: height and rows - 1
       r.cx = b.state_.char_height;
       r.set_dl(b.state_.rows - 1);
     }},
    {0x1A, [](VideoBios&, Regs& r) {
       if (r.al() != 0x00) return;  // display combination: colour VGA, no second display
       r.set_al(0x1A);
       r.bx = 0x0008;
     }},
    {0x4B, [](VideoBios& b, Regs& r) { if (r.al() == 0x80) r.set_al(b.machine_.straps().dbcs_4b80_al); }},
    {0x4F, [](VideoBios& b, Regs& r) { b.vesa(r); }},
    {0x50, [](VideoBios& b, Regs& r) {
       if (r.al() != 0x01) return;
       r.set_al(b.machine_.straps().dbcs_5001_al);
       r.bx = b.machine_.straps().dbcs_5001_bx;
     }},
  };
  // clang-format on
  for (const Function& f : kFunctions) {
    if (f.ah == regs.ah()) return f.run(*this, regs);
  }
}

// AH=0Fh: the mode (an extended mode by the controller's own number), the
// columns and the page.
void VideoBios::report_mode(platform::Regs& r) {
  uint8_t number = state_.mode & 0xFF;
  if (state_.mode >= 0x100 && controller_number(state_.mode) != 0) number = controller_number(state_.mode);
  r.set_al(number);
  r.set_ah(state_.columns);
  r.set_bh(state_.page);
}

// VESA --------------------------------------------------------------------------

// AX=4Fxxh, dispatched on AL; AX = 004Fh for success, 014Fh for failure.
void VideoBios::vesa(platform::Regs& r) {
  switch (r.al()) {
    case 0x00: vesa_info(r); break;
    case 0x01: vesa_mode_info(r); break;
    case 0x02:
      // No linear frame buffer (BX bit 14): the window is all there is.
      r.ax = !(r.bx & 0x4000) && set_mode(r.bx) ? 0x004F : 0x014F;
      break;
    case 0x03:
      r.bx = state_.mode;
      r.ax = 0x004F;
      break;
    case 0x05: vesa_bank(r); break;
    default: r.ax = 0x014F; break;
  }
}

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
  // The VESA modes are the mode table's rows numbered from 100h, in its order.
  for (const ModeInfo* m = mode_table_begin(); m != mode_table_end(); ++m) {
    if (m->number < 0x100) continue;
    put16(at, m->number);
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
