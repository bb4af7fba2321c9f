// The mode set: one routine over the mode table, in a fixed order: DAC,
// attribute controller, sequencer (held in synchronous reset), graphics
// controller, CRT controller (protection lifted first) with the extended
// registers, Misc Output, memory clear, font, BIOS data area.
#include <array>

#include "emu/bios/fonts.h"
#include "emu/bios/mode_table.h"
#include "emu/bios/video_bios.h"
#include "emu/machine.h"
#include "emu/q5820.h"

namespace emu {
namespace {

using Dac = std::array<uint8_t, 3>;

// The 64 colours of the EGA's rgbRGB bits, for the text and 16-colour modes.
Dac ega_colour(int i) {
  auto level = [i](int primary, int secondary) {
    return static_cast<uint8_t>(((i >> primary) & 1) * 0x2A + ((i >> secondary) & 1) * 0x15);
  };
  return {level(2, 5), level(1, 4), level(0, 3)};
}

// The 200-line modes (CGA graphics, 0Dh, 0Eh) address the DAC as a CGA
// does: bits 0-2 blue, green, red, bit 4 intensity; colour 6 is brown, its
// bright twin stays yellow.
Dac cga_colour(int i) {
  const uint8_t bright = (i & 0x10) ? 0x15 : 0x00;
  auto level = [&](int bit) { return static_cast<uint8_t>(((i >> bit) & 1) * 0x2A + bright); };
  Dac c = {level(2), level(1), level(0)};
  if ((i & 0x17) == 0x06) c[1] = 0x15;
  return c;
}

// The monochrome modes (07h, 0Fh): bit 3 is the normal grey, bit 4 adds
// intensity, as a monochrome monitor shows them.
Dac mono_colour(int i) {
  const uint8_t grey = static_cast<uint8_t>(((i & 0x08) ? 0x2A : 0x00) + ((i & 0x10) ? 0x15 : 0x00));
  return {grey, grey, grey};
}

// clang-format off
// The standard 256-colour palette: 16 CGA colours, 16 greys, then nine rings
// of 24 hues (three intensities by three saturations), then 8 black.
constexpr uint8_t kGreys[16] = {0x00, 0x05, 0x08, 0x0B, 0x0E, 0x11, 0x14, 0x18,
                                0x1C, 0x20, 0x24, 0x28, 0x2D, 0x32, 0x38, 0x3F};
// Five levels from the ring's low to its high component.
constexpr uint8_t kRingLevels[9][5] = {
  {0x00, 0x10, 0x1F, 0x2F, 0x3F}, {0x1F, 0x27, 0x2F, 0x37, 0x3F}, {0x2D, 0x31, 0x36, 0x3A, 0x3F},
  {0x00, 0x07, 0x0E, 0x15, 0x1C}, {0x0E, 0x11, 0x15, 0x18, 0x1C}, {0x14, 0x16, 0x18, 0x1A, 0x1C},
  {0x00, 0x04, 0x08, 0x0C, 0x10}, {0x08, 0x0A, 0x0C, 0x0E, 0x10}, {0x0B, 0x0C, 0x0D, 0x0F, 0x10},
};
// clang-format on

Dac vga_colour(int i) {
  constexpr int kCga[16] = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x14, 0x07,
                            0x38, 0x39, 0x3A, 0x3B, 0x3C, 0x3D, 0x3E, 0x3F};
  if (i < 16) return ega_colour(kCga[i]);
  if (i < 32) return {kGreys[i - 16], kGreys[i - 16], kGreys[i - 16]};
  if (i >= 248) return {0, 0, 0};
  const uint8_t* lv = kRingLevels[(i - 32) / 24];
  const int h = (i - 32) % 24;  // blue, magenta, red, yellow, green, cyan, back to blue
  // Each component as a level index 0-4 around the ring of 24 steps.
  auto ramp = [](int step) {   // 0-4 up, 4 held, 4-0 down, 0 held
    const int s = (step % 24 + 24) % 24;
    if (s < 4) return s;
    if (s < 12) return 4;
    if (s < 16) return 16 - s;
    return 0;
  };
  return {lv[ramp(h)], lv[ramp(h - 8)], lv[ramp(h + 8)]};
}

}  // namespace

bool VideoBios::set_mode(uint16_t request) {
  bool keep = false;
  uint16_t number = request;
  if (request & 0x8000) {
    keep = true;
    number = request & 0x7FFF;
  } else if (request < 0x100 && (request & 0x80)) {
    keep = true;
    number = request & 0x7F;
  }
  const ModeInfo* m = find_mode(number);
  if (m == nullptr || m->memory_k > installed_k()) return false;

  // The timings of an extended mode follow the refresh choice in GC 13h.
  const CrtTiming* t = nullptr;
  bool interlaced = false;
  if (m->timing != nullptr) {
    const uint8_t access = gc_read(0xFF);
    gc_write(0xFF, 0x07);
    const uint8_t refresh = gc_read(0x13);
    const bool two_bytes = gc_read(0x18) & 0x40;
    gc_write(0xFF, access == machine_.straps().id ? 0x00 : access);
    const TimingRun& run = two_bytes && m->timing_two_bytes ? *m->timing_two_bytes : *m->timing;
    int i = (refresh >> run.shift) & 3;
    if (i >= run.count) i = run.count - 1;
    t = &run.sets[i];
    interlaced = i == 0 && run.first_interlaced;
  }
  const uint8_t misc = t ? static_cast<uint8_t>((m->regs->misc & 0xF3) | t->clock_misc) : m->regs->misc;

  load_palette(*m);
  program_attributes(*m);
  program_sequencer(*m);
  program_graphics(*m);
  program_crtc(*m, misc);
  if (t) {
    for (int i = 0; i < 25; ++i) crtc_write(i, t->crtc[i]);
  }
  static constexpr uint8_t kNoExt[3] = {0, 0, 0};
  program_extended(*m, t ? t->clock_gc15 : 0, interlaced, t ? t->ext : kNoExt);
  out(0x3C2, misc);

  mode_ = m;
  if (!keep) clear_memory(*m);
  if (is_text(m->model)) load_font(*m);

  state_.mode = number;
  state_.columns = m->cols;
  state_.rows = m->rows;
  state_.char_height = m->char_height;
  state_.page = 0;
  state_.cursor_col = state_.cursor_row = 0;
  state_.cursor_start = m->cursor_start;
  state_.cursor_end = m->cursor_end;
  write_cursor_position();
  return true;
}

void VideoBios::load_palette(const ModeInfo& m) {
  const bool full = m.model == Model::vga256 || m.model == Model::packed || bytes_per_pixel(m.model) > 1;
  const bool mono = m.model == Model::mono_text || (m.model == Model::planar && m.number == 0x0F);
  const bool cga = m.model == Model::cga4 || m.model == Model::cga2 ||
                   (m.model == Model::planar && m.height == 200);
  out(0x3C6, 0xFF);
  out(0x3C8, 0x00);
  for (int i = 0; i < 256; ++i) {
    Dac c = {0, 0, 0};
    if (full) {
      c = vga_colour(i);
    } else if (i < 64) {
      c = mono ? mono_colour(i) : cga ? cga_colour(i) : ega_colour(i);
    }
    for (uint8_t v : c) out(0x3C9, v);
  }
}

void VideoBios::program_attributes(const ModeInfo& m) {
  for (int i = 0; i < 20; ++i) attr_write(i, m.regs->attr[i]);
  attr_write(0x14, 0x00);
  in(0x3DA);
  out(0x3C0, 0x20);  // the palette back to the display
}

void VideoBios::program_sequencer(const ModeInfo& m) {
  seq_write(0x00, 0x01);  // synchronous reset while the clocking changes
  for (int i = 0; i < 4; ++i) seq_write(i + 1, m.regs->seq[i]);
  seq_write(0x00, 0x03);
}

void VideoBios::program_graphics(const ModeInfo& m) {
  for (int i = 0; i < 9; ++i) gc_write(i, m.regs->gc[i]);
}

void VideoBios::program_crtc(const ModeInfo& m, uint8_t misc) {
  // The CRTC answers at 3D4h or 3B4h by Misc bit 0: select the new mode's
  // address first (the whole Misc value follows after the CRTC).
  const uint8_t current = in(0x3CC);
  if ((current ^ misc) & 0x01) out(0x3C2, (current & 0xFE) | (misc & 0x01));
  crtc_write(0x11, crtc_read(0x11) & 0x7F);  // lift the protection of 00h-07h
  if (m.timing == nullptr) {
    for (int i = 0; i < 25; ++i) crtc_write(i, m.regs->crtc[i]);
  }
}

void VideoBios::program_extended(const ModeInfo& m, uint8_t clock_gc15, bool interlaced, const uint8_t* ext) {
  const uint8_t gc_access = gc_read(0xFF);
  const uint8_t crtc_access = crtc_read(0xFF);
  gc_write(0xFF, 0x07);
  crtc_write(0xFF, 0x01);
  gc_write(0x14, m.gc14);
  gc_write(0x15, (gc_read(0x15) & 0xF8) | clock_gc15);
  // Bank 0 either way: 00h (banking off) for the standard modes, 80h (banking
  // on, bank 0) for the extended graphics modes.
  const uint8_t bank = m.timing ? 0x80 : 0x00;
  gc_write(0x10, bank);
  gc_write(0x11, bank);
  gc_write(0x0A, (gc_read(0x0A) & 0x7F) | (interlaced ? 0x80 : 0x00));
  for (int i = 0; i < 3; ++i) crtc_write(0x81 + i, ext[i]);
  crtc_write(0xFF, crtc_access);
  gc_write(0xFF, gc_access == machine_.straps().id ? 0x00 : gc_access);
}

void VideoBios::clear_memory(const ModeInfo& m) {
  begin_access();
  if (is_text(m.model)) {
    for (uint32_t a = 0; a < 0x8000; a += 2) {
      vram_write(a, 0x20);
      vram_write(a + 1, 0x07);
    }
  } else if (m.model == Model::cga4 || m.model == Model::cga2) {
    for (uint32_t a = 0; a < 0x4000; ++a) vram_write(a, 0);
  } else {
    const uint32_t size = static_cast<uint32_t>(m.pitch) * m.height;
    for (uint32_t a = 0; a < size; ++a) vram_write(a, 0);
  }
  end_access();
}

// The font goes to plane 2 at 32 bytes a character, with the sequencer and
// graphics controller set for plain plane access, then back to odd/even.
void VideoBios::load_font(const ModeInfo& m) {
  seq_write(0x02, 0x04);
  seq_write(0x04, 0x07);
  gc_write(0x04, 0x02);
  gc_write(0x05, 0x00);
  gc_write(0x06, 0x04);
  const uint8_t* font = font_table(m.char_height);
  for (int code = 0; code < 256; ++code) {
    for (int row = 0; row < 32; ++row) {
      const uint8_t bits = row < m.char_height ? font[code * m.char_height + row] : 0;
      vga_.mem_write(0xA0000 + code * 32 + row, bits);
    }
  }
  seq_write(0x02, m.regs->seq[1]);
  seq_write(0x04, m.regs->seq[3]);
  gc_write(0x04, m.regs->gc[4]);
  gc_write(0x05, m.regs->gc[5]);
  gc_write(0x06, m.regs->gc[6]);
}

}  // namespace emu
