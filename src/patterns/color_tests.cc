/*
 * Shows one colour pattern per display mode, driven by a table. Each public function passes an
 * index to show_color_screen, which takes the matching row of kScreens and runs text, pattern and
 * hold in the order that row names. draw_pattern turns the row's eight numbers into arguments for
 * a drawing routine, either a local one or one from the primitives. Nothing here sets the video
 * mode, so the caller must have set it before a screen runs.
 */
#include "patterns/color_tests.h"

#include "common/program_values.h"
#include "patterns/primitives.h"
#include "platform/dos.h"
#include "platform/memory.h"
#include "platform/ports.h"

namespace vtu {

namespace {

// Follows labels that end in a newline. At 35 characters it fits a 40-column row of its own, where
// label and prompt together would not.
constexpr const char* kLongPrompt = "       Press any key to continue...";
// Follows labels without a newline, so label and prompt share one row.
constexpr const char* kShortPrompt = "   Press any key to continue...";
// Moves the label of the 132-column text screens down one row and two tab stops to the right.
constexpr const char* kWideTextLead = "\n\t\t";

// Decides how a row's numbers a to h are read; the same column of kScreens means something
// different for each pattern.
enum class Pattern : uint8_t {
  kBlocks,     // draw_color_blocks: a = row, b = column, c = block width, d = repeats, e = limit
  kCgaFour,    // four bars in the interleaved CGA memory
  kCgaTwo,     // two bars in the interleaved CGA memory
  kPlaneBars,  // draw_plane_bars: first row, end row, first byte, end byte, line bytes
  kHalves,     // black left half, plane 0 right half: a = first line, b = end line
  kGrid,       // draw_color_grid: a..h as its layout
  kRamp,       // draw_hue_ramp: row pixels, rows, levels, green extra
};

// Sets when the texts are written relative to the drawing, and whether show_color_screen or the
// pattern does the holding.
enum class Order : uint8_t {
  kLabelFirst,    // label, prompt, pattern, hold
  kPatternFirst,  // pattern, label, prompt, hold
  kPatternOnly,   // the pattern holds the screen itself
};

// One row of kScreens. The numbers are passed on by position, and those a pattern does not use are
// 0. A null label is allowed only together with kPatternOnly, because the other orders hand the
// label to std_write without a check.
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
constexpr ColorScreen kScreens[] = {
  // lead            label                                           prompt        order          pattern     arguments
  {nullptr,        "       Mode 0h Text 16 colors\n",                kLongPrompt,  kLabelFirst,   kBlocks,       3,    0,    5,   10,   40,    0,    0,    0},
  {nullptr,        "       Mode 01h Text 16 colors\n",               kLongPrompt,  kLabelFirst,   kBlocks,       3,    0,    5,   10,   40,    0,    0,    0},
  {nullptr,        "          Mode 02h Text 16 colors.",             kShortPrompt, kLabelFirst,   kBlocks,       3,    0,   10,   10,   80,    0,    0,    0},
  {nullptr,        "          Mode 03h Text 16 colors.",             kShortPrompt, kLabelFirst,   kBlocks,       3,    0,   10,   10,   80,    0,    0,    0},
  {nullptr,        "       Mode 04h Graphic 4 colors\n",             kLongPrompt,  kLabelFirst,   kCgaFour,      0,    0,    0,    0,    0,    0,    0,    0},
  {nullptr,        "       Mode 05h Graphic 4 colors\n",             kLongPrompt,  kLabelFirst,   kCgaFour,      0,    0,    0,    0,    0,    0,    0,    0},
  {nullptr,        "          Mode 06h Graphic 2 colors.",           kShortPrompt, kLabelFirst,   kCgaTwo,       0,    0,    0,    0,    0,    0,    0,    0},
  {nullptr,        "          Mode 07h Text 2(B&W) colors.",         kShortPrompt, kLabelFirst,   kBlocks,       3,    0,   10,   10,   80,    0,    0,    0},
  {nullptr,        "       Mode 0dh Graphic 16 colors\n",            kLongPrompt,  kLabelFirst,   kPlaneBars,   20,  190,    4,   36,   40,    0,    0,    0},
  {nullptr,        "          Mode 0eh Graphic 16 colors.",          kShortPrompt, kLabelFirst,   kPlaneBars,   10,  180,    8,   72,   80,    0,    0,    0},
  {nullptr,        "          Mode 0fh Graphic 2(B&W) colors.",      kShortPrompt, kLabelFirst,   kHalves,      20,  320,    0,    0,    0,    0,    0,    0},
  {nullptr,        "          Mode 10h Graphic 16 colors.",          kShortPrompt, kLabelFirst,   kPlaneBars,   20,  320,    8,   72,   80,    0,    0,    0},
  {nullptr,        "          Mode 11h Graphic 2(B&W) colors.",      kShortPrompt, kLabelFirst,   kHalves,      40,  440,    0,    0,    0,    0,    0,    0},
  {nullptr,        "          Mode 12h Graphic 16 colors.",          kShortPrompt, kLabelFirst,   kPlaneBars,   40,  440,    8,   72,   80,    0,    0,    0},
  {nullptr,        "       Mode 13h Graphic 256 colors\n",           kLongPrompt,  kLabelFirst,   kGrid,        30,    0,  320,  200,   16,   16,   20,   10},
  {kWideTextLead,  "          Mode 50h Text 16 colors.",             kShortPrompt, kLabelFirst,   kBlocks,       3,    2,   16,   10,  130,    0,    0,    0},
  {kWideTextLead,  "          Mode 51h Text 16 colors.",             kShortPrompt, kLabelFirst,   kBlocks,       3,    2,   16,   10,  130,    0,    0,    0},
  {kWideTextLead,  "          Mode 52h Text 16 colors.",             kShortPrompt, kLabelFirst,   kBlocks,       3,    2,   16,   22,  130,    0,    0,    0},
  {nullptr,        "Mode 101h Graphic 640x480 256 colors.",          kShortPrompt, kPatternFirst, kGrid,        30,    0,  640,  480,   16,   16,   40,   25},
  {nullptr,        "Mode 102h Graphic 800x600 16 colors.",           kShortPrompt, kLabelFirst,   kPlaneBars,   40,  560,    2,   98,  100,    0,    0,    0},
  {nullptr,        "Mode 103h Graphic 800x600 256 colors.",          kShortPrompt, kPatternFirst, kGrid,        30,    0,  800,  600,   16,   16,   50,   30},
  {nullptr,        "Mode 104h Graphic 1024x768 16 colors.",          kShortPrompt, kLabelFirst,   kPlaneBars,   40,  728,    0,  128,  128,    0,    0,    0},
  {nullptr,        "Mode 105h Graphic 1024x768 256 colors.",         kShortPrompt, kPatternFirst, kGrid,        30,    0, 1024,  768,   16,   16,   64,   40},
  {nullptr,        "\n\nMode 106h Graphic 1280x1024 16 colors.",     kShortPrompt, kLabelFirst,   kPlaneBars,   80,  968,    0,  160,  160,    0,    0,    0},
  {nullptr,        "Mode 107h Graphic 1280x1024 256 colors.",        kShortPrompt, kPatternFirst, kGrid,        30,    0, 1280, 1024,   16,   16,   80,   60},
  {nullptr,        nullptr,                                          nullptr,      kPatternOnly,  kRamp,       640,  480,   32,    0,    0,    0,    0,    0},
  {nullptr,        nullptr,                                          nullptr,      kPatternOnly,  kRamp,       640,  480,   32,   32,    0,    0,    0,    0},
  {nullptr,        nullptr,                                          nullptr,      kPatternOnly,  kRamp,       682,  480,  256,    0,    0,    0,    0,    0},
  {nullptr,        nullptr,                                          nullptr,      kPatternOnly,  kRamp,       800,  600,   32,    0,    0,    0,    0,    0},
  {nullptr,        nullptr,                                          nullptr,      kPatternOnly,  kRamp,       800,  600,   32,   32,    0,    0,    0,    0},
  {nullptr,        nullptr,                                          nullptr,      kPatternOnly,  kRamp,       800,  600,  256,    0,    0,    0,    0,    0},
  {nullptr,        nullptr,                                          nullptr,      kPatternOnly,  kRamp,      1024,  768,   32,    0,    0,    0,    0,    0},
  {nullptr,        nullptr,                                          nullptr,      kPatternOnly,  kRamp,      1024,  768,   32,   32,    0,    0,    0,    0},
};
// clang-format on

// clang-format off
enum ScreenIndex {
  // The names must stand in the same order as the rows of kScreens, since the value is used
  // directly as the row index: kScreen50h is 15 and picks the sixteenth row. The assertion below
  // compares only the counts, so two swapped entries would still compile and show the wrong
  // screen.
  kScreen00h, kScreen01h, kScreen02h, kScreen03h, kScreen04h, kScreen05h, kScreen06h, kScreen07h,
  kScreen0dh, kScreen0eh, kScreen0fh, kScreen10h, kScreen11h, kScreen12h, kScreen13h, kScreen50h,
  kScreen51h, kScreen52h, kScreen101h, kScreen102h, kScreen103h, kScreen104h, kScreen105h,
  kScreen106h, kScreen107h, kScreen110h, kScreen111h, kScreen112h, kScreen113h, kScreen114h,
  kScreen115h, kScreen116h, kScreen117h, kScreenCount
};
// clang-format on
static_assert(sizeof(kScreens) / sizeof(kScreens[0]) == kScreenCount);

// Real-mode segment of the CGA-compatible memory, where the bars of modes 04h to 06h are stored.
constexpr uint16_t kCgaMemory = 0xB800;
// Real-mode segment of the 64 KB graphics window that draw_halves writes through.
constexpr uint16_t kGraphicsWindow = 0xA000;

// Scans of 80 bytes at B800h: even scans from 0000h, odd ones from 2000h,
// starting at line 24 (offset 03C0h). `bytes` stores run across the next line
// of the same half when they are more than 80; a bar is one run.
void draw_cga_bars(const uint8_t* table, int bytes, int bytes_per_bar, int mask) {
  for (int s = 0; s < 170; ++s) {
    const int base = 0x03C0 + (s / 2) * 80 + ((s & 1) ? 0x2000 : 0);
    for (int b = 0; b < bytes; b += bytes_per_bar) {
      // Shortens the last run when the bars do not divide the bytes evenly; both present callers
      // divide exactly.
      const int n = bytes - b < bytes_per_bar ? bytes - b : bytes_per_bar;
      // The mask wraps the bar number into the table. With 160 bytes and 40 per bar, bars 0 to 3
      // take entries 0, 1, 0, 1, so the part that spills onto a later line repeats that line's own
      // left and right halves and overlapping stores agree.
      platform::poke_fill(kCgaMemory, static_cast<uint16_t>(base + b), table[(b / bytes_per_bar) & mask],
                          static_cast<std::size_t>(n));
    }
  }
}

// Lines run from first_line up to but not including end_line, at 80 bytes per line. The largest
// range in use ends at offset 439 * 80 + 79 = 35199, inside the window, so no bank change is
// needed.
void draw_halves(int first_line, int end_line) {
  for (int y = first_line; y < end_line; ++y) {
    for (int x = 0; x < 80; ++x) {
      platform::out8(0x3C4, 0x02);
      // Sequencer index 2 is the Map Mask. x / 40 gives 0 for the left 40 bytes, where the store
      // below reaches no plane and leaves the screen as it was, and 1 for the right 40, where it
      // sets plane 0.
      platform::out8(0x3C5, static_cast<uint8_t>(x / 40));
      platform::poke8(kGraphicsWindow, static_cast<uint16_t>(y * 80 + x), 0xFF);
    }
  }
}

// Hands the row's numbers to the routine its pattern names. block_character matters to kBlocks
// alone. The layout structs are filled by position, so a change to the order of their fields must
// be matched in kScreens.
void draw_pattern(const ColorScreen& s, uint8_t block_character) {
  // Each byte holds four 2-bit pixels of one colour: 55h is 01 four times, AAh is 10 four times.
  static constexpr uint8_t kFourColours[4] = {0x00, 0x55, 0xAA, 0xFF};
  // At one bit per pixel a byte is eight pixels, all off or all on.
  static constexpr uint8_t kTwoColours[2] = {0x00, 0xFF};
  switch (s.pattern) {
    // The blocks of one row fill the width up to the limit: eight of 10 columns from column 0
    // reach 80, and eight of 16 from column 2 reach 130.
    case kBlocks: draw_color_blocks(s.a, s.b, s.c, s.d, s.e, block_character); break;
    case kCgaFour: draw_cga_bars(kFourColours, 80, 20, 3); break;
    case kCgaTwo: draw_cga_bars(kTwoColours, 160, 40, 1); break;
    // The byte range is shared by sixteen bars. Mode 12h gives bytes 8 to 71, so each bar is 4
    // bytes or 32 pixels wide.
    case kPlaneBars: draw_plane_bars(PlaneBarLayout{s.a, s.b, s.c, s.d, s.e}); break;
    case kHalves: draw_halves(s.a, s.b); break;
    case kGrid: draw_color_grid(ColorGridLayout{s.a, s.b, s.c, s.d, s.e, s.f, s.g, s.h}); break;
    case kRamp: draw_hue_ramp(HueRampLayout{s.a, s.b, s.c, s.d}); break;
  }
}

// Needs a label that is not null. The prompt is left out when no key will be read, so a timed run
// shows the label alone.
void write_texts(const ColorScreen& s) {
  if (s.lead) platform::std_write(s.lead);
  platform::std_write(s.label);
  if (waits_for_key()) platform::std_write(s.prompt);
}

// The default character DBh is the full block of code page 437. It has no effect on screens that
// do not draw text blocks.
void show_color_screen(ScreenIndex index, uint8_t block_character = 0xDB) {
  const ColorScreen& s = kScreens[index];
  switch (s.order) {
    case kLabelFirst:
      write_texts(s);
      draw_pattern(s, block_character);
      hold_screen();
      break;
    case kPatternFirst:
      // The packed-pixel VESA grids are finished before any text appears, so the label and prompt
      // go on top of a complete picture.
      draw_pattern(s, block_character);
      write_texts(s);
      hold_screen();
      break;
    // The ramp routine holds the screen itself; a hold_screen here would make the user wait twice.
    case kPatternOnly: draw_pattern(s, block_character); break;
  }
}

}  // namespace

// One entry point per mode, all without parameters so that they can be used as plain function
// pointers.
void color_test_00h() { show_color_screen(kScreen00h); }
void color_test_01h() { show_color_screen(kScreen01h); }
void color_test_02h() { show_color_screen(kScreen02h); }
// Under DOS code page 932 the blocks are drawn with character 14h.
void color_test_03h() { show_color_screen(kScreen03h, environment_code == 5 ? 0x14 : 0xDB); }
void color_test_04h() { show_color_screen(kScreen04h); }
void color_test_05h() { show_color_screen(kScreen05h); }
void color_test_06h() { show_color_screen(kScreen06h); }
void color_test_07h() { show_color_screen(kScreen07h); }
void color_test_0dh() { show_color_screen(kScreen0dh); }
void color_test_0eh() { show_color_screen(kScreen0eh); }
void color_test_0fh() { show_color_screen(kScreen0fh); }
void color_test_10h() { show_color_screen(kScreen10h); }
void color_test_11h() { show_color_screen(kScreen11h); }
void color_test_12h() { show_color_screen(kScreen12h); }
void color_test_13h() { show_color_screen(kScreen13h); }
void color_test_50h() { show_color_screen(kScreen50h); }
void color_test_51h() { show_color_screen(kScreen51h); }
void color_test_52h() { show_color_screen(kScreen52h); }
void color_test_101h() { show_color_screen(kScreen101h); }
// The 16-colour VESA screens 102h, 104h and 106h use plane bars. Mode 102h ends at byte 560 * 100
// = 56000 and stays in one 64 KB bank, while 104h ends at 728 * 128 = 93184 and has to cross into
// a second.
void color_test_102h() { show_color_screen(kScreen102h); }
void color_test_103h() { show_color_screen(kScreen103h); }
void color_test_104h() { show_color_screen(kScreen104h); }
void color_test_105h() { show_color_screen(kScreen105h); }
void color_test_106h() { show_color_screen(kScreen106h); }
void color_test_107h() { show_color_screen(kScreen107h); }
// The eight direct-colour screens from here on write no label or prompt; they differ only in the
// size, level and green arguments of their ramps.
void color_test_110h() { show_color_screen(kScreen110h); }
void color_test_111h() { show_color_screen(kScreen111h); }
void color_test_112h() { show_color_screen(kScreen112h); }
void color_test_113h() { show_color_screen(kScreen113h); }
void color_test_114h() { show_color_screen(kScreen114h); }
void color_test_115h() { show_color_screen(kScreen115h); }
void color_test_116h() { show_color_screen(kScreen116h); }
void color_test_117h() { show_color_screen(kScreen117h); }

}  // namespace vtu
