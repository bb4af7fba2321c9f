// The mode set: one routine over the mode table, in a fixed order: DAC,
// attribute controller, sequencer (held in synchronous reset), graphics
// controller, CRT controller (protection lifted first) with the extended
// registers, Misc Output, memory clear, font, BIOS data area.
#include <array>

#include "emu/bios/fonts.h"
#include "emu/bios/memory_model.h"
#include "emu/bios/mode_table.h"
#include "emu/bios/video_bios.h"
#include "emu/default_palette.h"
#include "emu/machine.h"
#include "emu/ports.h"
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

// The DAC contents of each set: the 64 colours of the 16-colour and text
// modes (the rest black), or the standard 256.
using Colours = std::array<Dac, 256>;
static_assert(sizeof(Colours) == 256 * 3);

Colours make_colours(DacSet set) {
  Colours colours{};
  for (int i = 0; i < 256; ++i) {
    if (set == DacSet::kFull) {
      colours[i] = default_palette()[i];
    } else if (i < 64) {
      colours[i] = set == DacSet::kMono ? mono_colour(i) : set == DacSet::kCga ? cga_colour(i) : ega_colour(i);
    }
  }
  return colours;
}

const Colours& colours_of(DacSet set) {
  static const Colours kSets[4] = {make_colours(DacSet::kEga), make_colours(DacSet::kCga), make_colours(DacSet::kMono),
                                   make_colours(DacSet::kFull)};
  return kSets[int(set)];
}

}  // namespace

// The timings of an extended mode follow the refresh choice in GC 13h and,
// for the direct-colour modes, the two-bytes-a-clock strap in GC 18h.
const CrtTiming* VideoBios::chosen_timing(const ModeInfo& m, bool* interlaced) {
  uint8_t refresh = 0;
  bool two_bytes = false;
  {
    ExtendedAccess open(ports_);
    refresh = ports_.gc_read(gc::kRefresh);
    two_bytes = ports_.gc_read(gc::kTableSelect) & 0x40;
  }
  const TimingRun& run = two_bytes && m.timing_two_bytes ? *m.timing_two_bytes : *m.timing;
  int i = (refresh >> run.shift) & 3;
  if (i >= run.count) i = run.count - 1;
  *interlaced = i == 0 && run.first_interlaced;
  return &run.sets[i];
}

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

  bool interlaced = false;
  const CrtTiming* t = m->timing ? chosen_timing(*m, &interlaced) : nullptr;
  const uint8_t misc = t ? static_cast<uint8_t>((m->regs->misc & 0xF3) | t->clock_misc) : m->regs->misc;

  load_palette(*m);
  program_attributes(*m);
  program_sequencer(*m);
  program_graphics(*m);
  program_crtc(*m, misc);
  if (t) {
    for (int i = 0; i < 25; ++i) ports_.crtc_write(i, t->crtc[i]);
  }
  static constexpr uint8_t kNoExt[3] = {0, 0, 0};
  program_extended(*m, t ? t->clock_gc15 : 0, interlaced, t ? t->ext : kNoExt);
  ports_.out(ports::kMiscWrite, misc);

  mode_ = m;
  if (!keep) clear_memory();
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
  const DacSet set = memory_model(m.model).dac_set(m);
  ports_.out(ports::kDacPelMask, 0xFF);
  ports_.out(ports::kDacWriteIndex, 0x00);
  // The 256 colours in one string output, as the ROM sends them.
  const Colours& colours = colours_of(set);
  ports_.out_string(ports::kDacData, colours[0].data(), sizeof colours);
}

void VideoBios::program_attributes(const ModeInfo& m) {
  for (int i = 0; i < 20; ++i) ports_.attr_write(i, m.regs->attr[i]);
  ports_.attr_write(0x14, 0x00);
  ports_.in(ports::kInputStatus1);
  ports_.out(ports::kAttrIndex, 0x20);  // the palette back to the display
}

void VideoBios::program_sequencer(const ModeInfo& m) {
  ports_.seq_write(0x00, 0x01);  // synchronous reset while the clocking changes
  for (int i = 0; i < 4; ++i) ports_.seq_write(i + 1, m.regs->seq[i]);
  ports_.seq_write(0x00, 0x03);
}

void VideoBios::program_graphics(const ModeInfo& m) {
  for (int i = 0; i < 9; ++i) ports_.gc_write(i, m.regs->gc[i]);
}

void VideoBios::program_crtc(const ModeInfo& m, uint8_t misc) {
  // The CRTC answers at 3D4h or 3B4h by Misc bit 0: select the new mode's
  // address first (the whole Misc value follows after the CRTC).
  const uint8_t current = ports_.in(ports::kMiscRead);
  if ((current ^ misc) & 0x01) ports_.out(ports::kMiscWrite, (current & 0xFE) | (misc & 0x01));
  ports_.crtc_write(0x11, ports_.crtc_read(0x11) & 0x7F);  // lift the protection of 00h-07h
  if (m.timing == nullptr) {
    for (int i = 0; i < 25; ++i) ports_.crtc_write(i, m.regs->crtc[i]);
  }
}

void VideoBios::program_extended(const ModeInfo& m, uint8_t clock_gc15, bool interlaced, const uint8_t* ext) {
  ExtendedAccess open(ports_);
  const uint8_t crtc_access = ports_.crtc_read(0xFF);
  ports_.crtc_write(0xFF, 0x01);
  ports_.gc_write(0x14, m.gc14);
  ports_.gc_write(0x15, (ports_.gc_read(0x15) & 0xF8) | clock_gc15);
  // Bank 0 either way: 00h (banking off) for the standard modes, 80h (banking
  // on, bank 0) for the extended graphics modes.
  const uint8_t bank = m.timing ? 0x80 : 0x00;
  ports_.gc_write(0x10, bank);
  ports_.gc_write(0x11, bank);
  ports_.gc_write(0x0A, (ports_.gc_read(0x0A) & 0x7F) | (interlaced ? 0x80 : 0x00));
  for (int i = 0; i < 3; ++i) ports_.crtc_write(0x81 + i, ext[i]);
  ports_.crtc_write(0xFF, crtc_access);
}

// Blanks in text, colour 0 in graphics, through the model's fill.
void VideoBios::clear_memory() {
  begin_access();
  DrawContext c{ports_, memory_, *mode_};
  memory_model(mode_->model).clear(c);
  end_access();
}

// The font goes to plane 2 at 32 bytes a character, with the sequencer and
// graphics controller set for plain plane access, then back to odd/even.
void VideoBios::load_font(const ModeInfo& m) {
  ports_.seq_write(0x02, 0x04);
  ports_.seq_write(0x04, 0x07);
  ports_.gc_write(0x04, 0x02);
  ports_.gc_write(0x05, 0x00);
  ports_.gc_write(0x06, 0x04);
  // 32 bytes a character, the rows past its height blank: one string move.
  const uint8_t* font = font_table(m.char_height);
  std::array<uint8_t, 256 * 32> glyphs{};
  for (int code = 0; code < 256; ++code) {
    for (int row = 0; row < m.char_height && row < 32; ++row)
      glyphs[code * 32 + row] = font[code * m.char_height + row];
  }
  vga_.mem_copy(0xA0000, glyphs.data(), uint32_t(glyphs.size()));
  ports_.seq_write(0x02, m.regs->seq[1]);
  ports_.seq_write(0x04, m.regs->seq[3]);
  ports_.gc_write(0x04, m.regs->gc[4]);
  ports_.gc_write(0x05, m.regs->gc[5]);
  ports_.gc_write(0x06, m.regs->gc[6]);
}

}  // namespace emu
