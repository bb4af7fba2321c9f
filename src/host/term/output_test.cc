/*
 * Drives the output layer the way a screen would and checks both ends: the bytes a flush appends,
 * counted as text, and the picture a fake terminal shows after being fed them. A layer test sizes
 * the layer first, since cells set outside the size are ignored, then sets cells and flushes. The
 * layer remembers what it sent, so a later flush holds just the difference, and the byte string is
 * cleared in between because flush appends. The colour tests turn palette indices back into RGB to
 * judge nearest_256, and the last test checks the character table on its own.
 */
#include "host/term/output.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>

#include "emu/default_palette.h"

#include "host/core/cp437.h"
#include "host/term/testing/fake_terminal.h"

namespace host::term {
namespace {

// Counts matches that may overlap, since each search resumes one place after the last hit. The
// tests use it to count sequences by their final letter, so the cell text on the screen must not
// contain that letter.
int count(const std::string& s, const std::string& what) {
  int n = 0;
  for (size_t p = s.find(what); p != std::string::npos; p = s.find(what, p + 1)) ++n;
  return n;
}

Cell cell(char32_t ch, emu::Rgb fg, emu::Rgb bg) { return Cell{ch, fg, bg}; }

constexpr emu::Rgb kWhite{0xFF, 0xFF, 0xFF}, kBlue{0x00, 0x00, 0xAA}, kRed{0xAA, 0x00, 0x00};

TEST(OutputLayer, SecondFlushOfTheSameCellsWritesNothing) {
  OutputLayer out(ColourDepth::kTrueColour);
  out.resize(20, 5);
  for (int c = 0; c < 20; ++c) out.set(c, 2, cell(U'x', kWhite, kBlue));
  std::string first;
  EXPECT_TRUE(out.flush(first));
  for (int c = 0; c < 20; ++c) out.set(c, 2, cell(U'x', kWhite, kBlue));  // the same again
  std::string second;
  // Setting an equal cell returns before any damage is marked, and the cursor is unchanged too, so
  // there is nothing to append and flush reports false.
  EXPECT_FALSE(out.flush(second));
  EXPECT_EQ(second, "");
}

TEST(OutputLayer, WritesOnlyTheChangedCellsWithOneMoveAndOneColourChange) {
  OutputLayer out(ColourDepth::kTrueColour);
  out.resize(40, 10);
  for (int r = 0; r < 10; ++r)
    for (int c = 0; c < 40; ++c) out.set(c, r, cell(U'.', kWhite, kBlue));
  FakeTerminal term(40, 10);
  std::string bytes;
  out.flush(bytes);
  term.feed(bytes);
  // A highlight bar moves: row 3 columns 5-14 change colour.
  for (int c = 5; c < 15; ++c) out.set(c, 3, cell(U'.', kWhite, kRed));
  bytes.clear();
  out.flush(bytes);
  term.feed(bytes);
  // The cursor stays hidden in this test. A visible one would be put back in its place after the
  // drawing, which adds a second jump.
  EXPECT_EQ(count(bytes, "H"), 1) << bytes;      // one jump, then the cells follow on
  EXPECT_EQ(count(bytes, "m"), 1) << bytes;      // one colour change for the run
  EXPECT_EQ(count(bytes, "."), 10) << bytes;     // ten cells, no more
  EXPECT_EQ(count(bytes, "38;2;"), 0) << bytes;  // the foreground did not change
  for (int c = 0; c < 40; ++c) {
    emu::Rgb want = c >= 5 && c < 15 ? kRed : kBlue;
    EXPECT_EQ(term.at(c, 3).bg, want) << "column " << c;
  }
  EXPECT_EQ(term.controls, 0);
}

TEST(OutputLayer, TwoDamagedRowsAreReachedByTwoMoves) {
  OutputLayer out(ColourDepth::kTrueColour);
  out.resize(30, 8);
  std::string bytes;
  out.flush(bytes);
  out.set(3, 1, cell(U'a', kWhite, kBlue));
  out.set(4, 1, cell(U'b', kWhite, kBlue));
  out.set(20, 6, cell(U'c', kWhite, kBlue));
  bytes.clear();
  out.flush(bytes);
  // The cell at column 4 needs no move, because writing column 3 already left the terminal's
  // cursor there.
  EXPECT_EQ(count(bytes, "H"), 2) << bytes;
  // This terminal never saw the first flush, so the three cells must land by the absolute moves in
  // the second one alone.
  FakeTerminal term(30, 8);
  term.feed(bytes);
  EXPECT_EQ(term.at(3, 1).ch, U'a');
  EXPECT_EQ(term.at(4, 1).ch, U'b');
  EXPECT_EQ(term.at(20, 6).ch, U'c');
}

TEST(OutputLayer, InvalidateRepaintsEverything) {
  OutputLayer out(ColourDepth::kTrueColour);
  out.resize(10, 3);
  for (int c = 0; c < 10; ++c) out.set(c, 0, cell(U'z', kWhite, kBlue));
  std::string bytes;
  out.flush(bytes);
  out.invalidate();
  bytes.clear();
  out.flush(bytes);
  // A fresh terminal gets just the bytes sent after invalidate, so the row can be complete only if
  // every cell was sent again.
  FakeTerminal term(10, 3);
  term.feed(bytes);
  EXPECT_EQ(term.row_text(0), "zzzzzzzzzz");
}

TEST(OutputLayer, The256ColourFormNeverUsesTheThemablePalette) {
  OutputLayer out(ColourDepth::kCube256);
  out.resize(16, 1);
  for (int i = 0; i < 16; ++i) {
    emu::Rgb c{static_cast<uint8_t>(i & 4 ? 0xAA : 0), static_cast<uint8_t>(i & 2 ? 0xAA : 0),
               static_cast<uint8_t>(i & 1 ? 0xAA : 0)};
    // Bit 3 brightens all three channels: 9 gives 55, 55, FF in hex. The largest sum is AA + 55 =
    // FF, so no channel wraps.
    if (i & 8)
      c = {static_cast<uint8_t>(c.r + 0x55), static_cast<uint8_t>(c.g + 0x55), static_cast<uint8_t>(c.b + 0x55)};
    // The character must not be a blank, as the layer sends no new foreground for blanks and the
    // colour under test would go missing.
    out.set(i, 0, cell(U'#', c, c == emu::Rgb{} ? kWhite : emu::Rgb{}));
  }
  std::string bytes;
  out.flush(bytes);
  FakeTerminal term(16, 1);
  term.feed(bytes);
  EXPECT_EQ(term.palette_0_15, 0) << bytes;
  EXPECT_EQ(term.unknown, 0) << bytes;
  // Each colour lands within one cube step of what was asked.
  for (int i = 0; i < 16; ++i) {
    // Cube levels from 95 up lie 40 apart, but 0 and 95 do not, so a channel of 0 has to stay at 0
    // in the cube or at most become the darker greys.
    emu::Rgb want = out.wanted(i, 0).fg, got = term.at(i, 0).fg;
    EXPECT_LE(std::abs(want.r - got.r), 40) << "colour " << i;
    EXPECT_LE(std::abs(want.g - got.g), 40) << "colour " << i;
    EXPECT_LE(std::abs(want.b - got.b), 40) << "colour " << i;
  }
}

// The colour a 256-colour index shows in the cube or the grey ramp.
emu::Rgb colour_of_index(int n) {
  static constexpr int kLevels[6] = {0, 95, 135, 175, 215, 255};
  if (n >= 232) {
    const uint8_t v = static_cast<uint8_t>(8 + 10 * (n - 232));
    return {v, v, v};
  }
  // Needs an index of 16 or more, as a smaller one would give a negative place in the table.
  n -= 16;
  return {static_cast<uint8_t>(kLevels[n / 36]), static_cast<uint8_t>(kLevels[n / 6 % 6]),
          static_cast<uint8_t>(kLevels[n % 6])};
}

// Hue (degrees), saturation and value, as a painter tells colours apart.
struct Hsv {
  double h, s, v;
};
Hsv hsv(emu::Rgb c) {
  const double r = c.r / 255.0, g = c.g / 255.0, b = c.b / 255.0;
  const double hi = std::max({r, g, b}), lo = std::min({r, g, b}), d = hi - lo;
  double h = 0;
  // Adding 6 before the remainder keeps reds that lean to blue from going negative. For 170, 85, 0
  // the red branch gives 0.5, which is 30 degrees; a grey skips this and keeps hue 0.
  if (d > 0) h = hi == r ? std::fmod((g - b) / d + 6, 6) : hi == g ? (b - r) / d + 2 : (r - g) / d + 4;
  return {h * 60, hi > 0 ? d / hi : 0, hi};
}

// The 256 colours the card starts with, in a terminal of 256: a colour
// with a hue keeps it (the dark greyish rings too, which the cube has no
// near neighbour for), greys stay grey, the text colours are their cube
// entries, and each ring of 24 hues stays at least seven colours.
TEST(OutputLayer, TheCardsColoursKeepTheirHuesIn256) {
  const auto& dac = emu::default_palette();
  auto rgb = [&](int i) {
    // Widens six bits to eight by repeating the top two bits at the bottom, so the ends stay
    // exact: 63 becomes 255, 42 becomes 170 and 0 stays 0.
    auto eight = [](uint8_t six) { return static_cast<uint8_t>(six << 2 | six >> 4); };
    return emu::Rgb{eight(dac[i][0]), eight(dac[i][1]), eight(dac[i][2])};
  };
  for (int i = 0; i < 256; ++i) {
    const emu::Rgb want = rgb(i);
    const int index = nearest_256(want);
    // Has to stop the test rather than just record a failure, because colour_of_index cannot take
    // a lower index.
    ASSERT_GE(index, 16) << "colour " << i;
    const emu::Rgb got = colour_of_index(index);
    const Hsv a = hsv(want), b = hsv(got);
    // Very pale or very dark colours are left out of the hue check, and only exact greys go to the
    // other branch.
    if (a.s > 0.15 && a.v > 0.1) {
      EXPECT_FALSE(got.r == got.g && got.g == got.b) << "colour " << i << " turns grey";
      // Hue is a circle, so the shorter way round counts: 350 and 10 degrees differ by 20, not
      // 340.
      const double dh = std::min(std::abs(a.h - b.h), 360 - std::abs(a.h - b.h));
      EXPECT_LT(dh, 50) << "colour " << i << " changes hue by " << dh << " degrees";
    } else if (a.s == 0) {
      EXPECT_TRUE(got.r == got.g && got.g == got.b) << "grey " << i << " gets a hue";
      EXPECT_LE(std::abs(got.r - want.r), 12) << "grey " << i;
    }
  }
  // black, blue, green, cyan, red, magenta, brown, light grey, dark grey, then the bright ones
  const int text[16] = {16, 19, 34, 37, 124, 127, 130, 248, 240, 63, 83, 87, 203, 207, 227, 231};
  // Brown's 130 is 114 past the start of the cube, and 114 = 3 * 36 + 1 * 6 + 0, which is the
  // levels 175, 95, 0.
  for (int i = 0; i < 16; ++i) EXPECT_EQ(nearest_256(rgb(i)), text[i]) << "text colour " << i;
  for (int ring = 0; ring < 9; ++ring) {
    std::set<int> shown;
    // The nine rings cover entries 32 to 247.
    for (int h = 0; h < 24; ++h) shown.insert(nearest_256(rgb(32 + 24 * ring + h)));
    EXPECT_GE(shown.size(), 7u) << "ring " << ring;
  }
}

TEST(OutputLayer, CursorMovesAndShapeAreSentOnlyWhenTheyChange) {
  OutputLayer out(ColourDepth::kTrueColour);
  out.resize(10, 5);
  out.set_cursor(CursorState{3, 2, true, false});
  std::string bytes;
  out.flush(bytes);
  FakeTerminal term(10, 5);
  term.feed(bytes);
  EXPECT_TRUE(term.cursor_visible);
  EXPECT_EQ(term.cursor_col, 3);
  EXPECT_EQ(term.cursor_row, 2);
  EXPECT_EQ(term.cursor_shape, 3);  // a blinking underline
  bytes.clear();
  EXPECT_FALSE(out.flush(bytes));
  out.set_cursor(CursorState{3, 2, false, false});
  bytes.clear();
  out.flush(bytes);
  // No cell was drawn, so hiding takes this one sequence, with no move and no shape.
  EXPECT_EQ(bytes, "\x1b[?25l");
}

TEST(Cp437, EveryCharacterIsPrintableAndTheLandmarksAreRight) {
  for (int c = 0; c < 256; ++c) {
    char32_t u = cp437_to_unicode(static_cast<uint8_t>(c));
    // The layer sends a cell's character as it is and counts on it filling a column, which a
    // control code would not do.
    EXPECT_FALSE(u < 0x20 || (u >= 0x7F && u < 0xA0)) << "character " << c << " maps to a control";
  }
  struct {
    uint8_t c;
    char32_t u;
  } landmarks[] = {
      {0x01, U'\u263A'}, {0x7F, U'\u2302'}, {0xB0, U'\u2591'}, {0xB1, U'\u2592'}, {0xB2, U'\u2593'}, {0xC9, U'\u2554'},
      {0xCD, U'\u2550'}, {0xBB, U'\u2557'}, {0xBA, U'\u2551'}, {0xC8, U'\u255A'}, {0xBC, U'\u255D'}, {0xDB, U'\u2588'},
      {0xDC, U'\u2584'}, {0xDF, U'\u2580'}, {0xE1, U'\u00DF'}, {0x80, U'\u00C7'}, {0xFE, U'\u25A0'}, {'A', U'A'},
  };
  // The cast prints the code as a number; a uint8_t would be streamed as a character.
  for (auto [c, u] : landmarks) EXPECT_EQ(cp437_to_unicode(c), u) << "character " << int(c);
}

}  // namespace
}  // namespace host::term
