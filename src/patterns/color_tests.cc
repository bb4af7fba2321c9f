#include "patterns/color_tests.h"

#include "common/program_values.h"
#include "patterns/primitives.h"
#include "platform/dos.h"
#include "platform/memory.h"
#include "platform/ports.h"

namespace vtu {

namespace {

constexpr const char* LONG_PROMPT = "       Press any key to continue...";
constexpr const char* SHORT_PROMPT = "   Press any key to continue...";
constexpr const char* WIDE_TEXT_LEAD = "\n\t\t";

enum class Pattern : uint8_t {
  blocks,      // draw_color_blocks: a = row, b = column, c = block width, d = repeats, e = limit
  cga_four,    // four bars in the interleaved CGA memory
  cga_two,     // two bars in the interleaved CGA memory
  plane_bars,  // draw_plane_bars: first row, end row, first byte, end byte, line bytes
  halves,      // black left half, plane 0 right half: a = first line, b = end line
  grid,        // draw_color_grid: a..h as its layout
  ramp,        // draw_hue_ramp: row pixels, rows, levels, green extra
};

enum class Order : uint8_t {
  label_first,    // label, prompt, pattern, hold
  pattern_first,  // pattern, label, prompt, hold
  pattern_only,   // the pattern holds the screen itself
};

struct ColorScreen {
  const char* lead;    // written before the label, or nullptr
  const char* label;   // nullptr for the direct-colour screens
  const char* prompt;  // written when the screen waits for a key
  Order order;
  Pattern pattern;
  int16_t a, b, c, d, e, f, g, h;
};

using enum Pattern;
using enum Order;

// clang-format off
constexpr ColorScreen screens[] = {
  // lead            label                                           prompt        order          pattern     arguments
  {nullptr,        "       Mode 0h Text 16 colors\n",                LONG_PROMPT,  label_first,   blocks,        3,    0,    5,   10,   40,    0,    0,    0},
  {nullptr,        "       Mode 01h Text 16 colors\n",               LONG_PROMPT,  label_first,   blocks,        3,    0,    5,   10,   40,    0,    0,    0},
  {nullptr,        "          Mode 02h Text 16 colors.",             SHORT_PROMPT, label_first,   blocks,        3,    0,   10,   10,   80,    0,    0,    0},
  {nullptr,        "          Mode 03h Text 16 colors.",             SHORT_PROMPT, label_first,   blocks,        3,    0,   10,   10,   80,    0,    0,    0},
  {nullptr,        "       Mode 04h Graphic 4 colors\n",             LONG_PROMPT,  label_first,   cga_four,      0,    0,    0,    0,    0,    0,    0,    0},
  {nullptr,        "       Mode 05h Graphic 4 colors\n",             LONG_PROMPT,  label_first,   cga_four,      0,    0,    0,    0,    0,    0,    0,    0},
  {nullptr,        "          Mode 06h Graphic 2 colors.",           SHORT_PROMPT, label_first,   cga_two,       0,    0,    0,    0,    0,    0,    0,    0},
  {nullptr,        "          Mode 07h Text 2(B&W) colors.",         SHORT_PROMPT, label_first,   blocks,        3,    0,   10,   10,   80,    0,    0,    0},
  {nullptr,        "       Mode 0dh Graphic 16 colors\n",            LONG_PROMPT,  label_first,   plane_bars,   20,  190,    4,   36,   40,    0,    0,    0},
  {nullptr,        "          Mode 0eh Graphic 16 colors.",          SHORT_PROMPT, label_first,   plane_bars,   10,  180,    8,   72,   80,    0,    0,    0},
  {nullptr,        "          Mode 0fh Graphic 2(B&W) colors.",      SHORT_PROMPT, label_first,   halves,       20,  320,    0,    0,    0,    0,    0,    0},
  {nullptr,        "          Mode 10h Graphic 16 colors.",          SHORT_PROMPT, label_first,   plane_bars,   20,  320,    8,   72,   80,    0,    0,    0},
  {nullptr,        "          Mode 11h Graphic 2(B&W) colors.",      SHORT_PROMPT, label_first,   halves,       40,  440,    0,    0,    0,    0,    0,    0},
  {nullptr,        "          Mode 12h Graphic 16 colors.",          SHORT_PROMPT, label_first,   plane_bars,   40,  440,    8,   72,   80,    0,    0,    0},
  {nullptr,        "       Mode 13h Graphic 256 colors\n",           LONG_PROMPT,  label_first,   grid,         30,    0,  320,  200,   16,   16,   20,   10},
  {WIDE_TEXT_LEAD, "          Mode 50h Text 16 colors.",             SHORT_PROMPT, label_first,   blocks,        3,    2,   16,   10,  130,    0,    0,    0},
  {WIDE_TEXT_LEAD, "          Mode 51h Text 16 colors.",             SHORT_PROMPT, label_first,   blocks,        3,    2,   16,   10,  130,    0,    0,    0},
  {WIDE_TEXT_LEAD, "          Mode 52h Text 16 colors.",             SHORT_PROMPT, label_first,   blocks,        3,    2,   16,   22,  130,    0,    0,    0},
  {nullptr,        "Mode 101h Graphic 640x480 256 colors.",          SHORT_PROMPT, pattern_first, grid,         30,    0,  640,  480,   16,   16,   40,   25},
  {nullptr,        "Mode 102h Graphic 800x600 16 colors.",           SHORT_PROMPT, label_first,   plane_bars,   40,  560,    2,   98,  100,    0,    0,    0},
  {nullptr,        "Mode 103h Graphic 800x600 256 colors.",          SHORT_PROMPT, pattern_first, grid,         30,    0,  800,  600,   16,   16,   50,   30},
  {nullptr,        "Mode 104h Graphic 1024x768 16 colors.",          SHORT_PROMPT, label_first,   plane_bars,   40,  728,    0,  128,  128,    0,    0,    0},
  {nullptr,        "Mode 105h Graphic 1024x768 256 colors.",         SHORT_PROMPT, pattern_first, grid,         30,    0, 1024,  768,   16,   16,   64,   40},
  {nullptr,        "\n\nMode 106h Graphic 1280x1024 16 colors.",     SHORT_PROMPT, label_first,   plane_bars,   80,  968,    0,  160,  160,    0,    0,    0},
  {nullptr,        "Mode 107h Graphic 1280x1024 256 colors.",        SHORT_PROMPT, pattern_first, grid,         30,    0, 1280, 1024,   16,   16,   80,   60},
  {nullptr,        nullptr,                                          nullptr,      pattern_only,  ramp,        640,  480,   32,    0,    0,    0,    0,    0},
  {nullptr,        nullptr,                                          nullptr,      pattern_only,  ramp,        640,  480,   32,   32,    0,    0,    0,    0},
  {nullptr,        nullptr,                                          nullptr,      pattern_only,  ramp,        682,  480,  256,    0,    0,    0,    0,    0},
  {nullptr,        nullptr,                                          nullptr,      pattern_only,  ramp,        800,  600,   32,    0,    0,    0,    0,    0},
  {nullptr,        nullptr,                                          nullptr,      pattern_only,  ramp,        800,  600,   32,   32,    0,    0,    0,    0},
  {nullptr,        nullptr,                                          nullptr,      pattern_only,  ramp,        800,  600,  256,    0,    0,    0,    0,    0},
  {nullptr,        nullptr,                                          nullptr,      pattern_only,  ramp,       1024,  768,   32,    0,    0,    0,    0,    0},
  {nullptr,        nullptr,                                          nullptr,      pattern_only,  ramp,       1024,  768,   32,   32,    0,    0,    0,    0},
};
// clang-format on

enum ScreenIndex {
  S00, S01, S02, S03, S04, S05, S06, S07, S0D, S0E, S0F, S10, S11, S12, S13, S50, S51, S52,
  S101, S102, S103, S104, S105, S106, S107, S110, S111, S112, S113, S114, S115, S116, S117,
  SCREEN_COUNT
};
static_assert(sizeof(screens) / sizeof(screens[0]) == SCREEN_COUNT);

constexpr uint16_t CGA_MEMORY = 0xB800;
constexpr uint16_t GRAPHICS_WINDOW = 0xA000;

// Scans of 80 bytes at B800h: even scans from 0000h, odd ones from 2000h,
// starting at line 24 (offset 03C0h). `bytes` stores run across the next line
// of the same half when they are more than 80.
void draw_cga_bars(const uint8_t* table, int bytes, int bytes_per_bar, int mask) {
  for (int s = 0; s < 170; ++s) {
    const int base = 0x03C0 + (s / 2) * 80 + ((s & 1) ? 0x2000 : 0);
    for (int b = 0; b < bytes; ++b) {
      platform::poke8(CGA_MEMORY, static_cast<uint16_t>(base + b), table[(b / bytes_per_bar) & mask]);
    }
  }
}

void draw_halves(int first_line, int end_line) {
  for (int y = first_line; y < end_line; ++y) {
    for (int x = 0; x < 80; ++x) {
      platform::out8(0x3C4, 0x02);
      platform::out8(0x3C5, static_cast<uint8_t>(x / 40));
      platform::poke8(GRAPHICS_WINDOW, static_cast<uint16_t>(y * 80 + x), 0xFF);
    }
  }
}

void draw_pattern(const ColorScreen& s, uint8_t block_character) {
  static constexpr uint8_t four_colours[4] = {0x00, 0x55, 0xAA, 0xFF};
  static constexpr uint8_t two_colours[2] = {0x00, 0xFF};
  switch (s.pattern) {
    case blocks: draw_color_blocks(s.a, s.b, s.c, s.d, s.e, block_character); break;
    case cga_four: draw_cga_bars(four_colours, 80, 20, 3); break;
    case cga_two: draw_cga_bars(two_colours, 160, 40, 1); break;
    case plane_bars: draw_plane_bars(PlaneBarLayout{s.a, s.b, s.c, s.d, s.e}); break;
    case halves: draw_halves(s.a, s.b); break;
    case grid: draw_color_grid(ColorGridLayout{s.a, s.b, s.c, s.d, s.e, s.f, s.g, s.h}); break;
    case ramp: draw_hue_ramp(HueRampLayout{s.a, s.b, s.c, s.d}); break;
  }
}

void write_texts(const ColorScreen& s) {
  if (s.lead) platform::std_write(s.lead);
  platform::std_write(s.label);
  if (waits_for_key()) platform::std_write(s.prompt);
}

void show(ScreenIndex index, uint8_t block_character = 0xDB) {
  const ColorScreen& s = screens[index];
  switch (s.order) {
    case label_first:
      write_texts(s);
      draw_pattern(s, block_character);
      hold_screen();
      break;
    case pattern_first:
      draw_pattern(s, block_character);
      write_texts(s);
      hold_screen();
      break;
    case pattern_only:
      draw_pattern(s, block_character);
      break;
  }
}

}  // namespace

void color_test_00h() { show(S00); }
void color_test_01h() { show(S01); }
void color_test_02h() { show(S02); }
// Under DOS code page 932 the blocks are drawn with character 14h.
void color_test_03h() { show(S03, environment_code == 5 ? 0x14 : 0xDB); }
void color_test_04h() { show(S04); }
void color_test_05h() { show(S05); }
void color_test_06h() { show(S06); }
void color_test_07h() { show(S07); }
void color_test_0dh() { show(S0D); }
void color_test_0eh() { show(S0E); }
void color_test_0fh() { show(S0F); }
void color_test_10h() { show(S10); }
void color_test_11h() { show(S11); }
void color_test_12h() { show(S12); }
void color_test_13h() { show(S13); }
void color_test_50h() { show(S50); }
void color_test_51h() { show(S51); }
void color_test_52h() { show(S52); }
void color_test_101h() { show(S101); }
void color_test_102h() { show(S102); }
void color_test_103h() { show(S103); }
void color_test_104h() { show(S104); }
void color_test_105h() { show(S105); }
void color_test_106h() { show(S106); }
void color_test_107h() { show(S107); }
void color_test_110h() { show(S110); }
void color_test_111h() { show(S111); }
void color_test_112h() { show(S112); }
void color_test_113h() { show(S113); }
void color_test_114h() { show(S114); }
void color_test_115h() { show(S115); }
void color_test_116h() { show(S116); }
void color_test_117h() { show(S117); }

}  // namespace vtu
