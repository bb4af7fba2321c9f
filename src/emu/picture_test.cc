// The device keeps its last picture and redraws what changed. Whatever way
// the memory or the registers change between two renders, the picture must
// be the one a machine that went through the same changes and renders only
// at the end shows.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "emu/bios/video_bios.h"
#include "emu/machine.h"
#include "emu/q5820.h"
#include "emu/testing/machine_fixture.h"
#include "platform/memory.h"
#include "platform/ports.h"

namespace emu {
namespace {

using testing::MachineFixture;

// What differs between two pictures, or "".
std::string difference(const Frame& a, const Frame& b) {
  if (a.width != b.width || a.height != b.height) return "size";
  if (a.text != b.text || a.indexed != b.indexed) return "kind";
  if (a.palette != b.palette) return "palette";
  if (a.index != b.index) return "palette indices";
  if (a.cells != b.cells) return "cells";
  if (a.cursor_col != b.cursor_col || a.cursor_row != b.cursor_row || a.cursor_visible != b.cursor_visible)
    return "cursor";
  if (a.text_colours != b.text_colours) return "text colours";
  if (a.mode != b.mode) return "mode";
  for (size_t i = 0; i < a.rgb.size() && i < b.rgb.size(); ++i) {
    if (a.rgb[i] != b.rgb[i]) {
      const size_t pixel = i / 3;
      return "RGB of pixel " + std::to_string(pixel % size_t(a.width)) + "," + std::to_string(pixel / size_t(a.width));
    }
  }
  return a.rgb.size() == b.rgb.size() ? "" : "RGB size";
}

void out(uint16_t port, uint8_t index, uint8_t value) {
  platform::out8(port, index);
  platform::out8(uint16_t(port + 1), value);
}

void select_bank(uint8_t bank) {
  out(0x3CE, 0xFF, 0x07);
  out(0x3CE, 0x10, uint8_t(0x80 | bank));
}

struct Change {
  const char* name;
  std::function<void(Machine&)> make;
};

// Ways the picture changes, each made on the bound machine.
std::vector<Change> changes() {
  return {
      {"nothing", [](Machine&) {}},
      {"a byte in the window", [](Machine&) { platform::poke8(0xA000, 0x1234, 0x5A); }},
      {"a run across pages and the segment end, bank 3",
       [](Machine&) {
         select_bank(3);
         platform::poke_fill(0xA000, 0xF000, 0x0C, 0x2000);
         select_bank(0);
       }},
      {"a copy into bank 1",
       [](Machine&) {
         std::vector<uint8_t> bytes(3000);
         for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = uint8_t(i * 7);
         select_bank(1);
         platform::poke_copy(0xA000, 0x0100, bytes.data(), bytes.size());
         select_bank(0);
       }},
      {"a text cell", [](Machine&) { platform::poke16(0xB800, 0x00A2, 0x1E41); }},
      {"stores through the window after a render",
       [](Machine& m) {
         platform::poke8(0xA000, 0x0010, 0x21);
         m.render();
         for (uint16_t o = 0x2000; o < 0x2400; ++o) platform::poke8(0xA000, o, uint8_t(o));
       }},
      {"a DAC colour",
       [](Machine&) {
         platform::out8(0x3C8, 0x0C);
         for (uint8_t v : {0x3F, 0x00, 0x15}) platform::out8(0x3C9, v);
       }},
      {"the pel mask", [](Machine&) { platform::out8(0x3C6, 0x0F); }},
      {"the start address", [](Machine&) { out(0x3D4, 0x0D, 0x50); }},
      {"the screen off and on",
       [](Machine& m) {
         out(0x3C4, 0x01, uint8_t(m.vga().reg(Q5820::Block::kSeq, 0x01) | 0x20));
         m.render();
         out(0x3C4, 0x01, uint8_t(m.vga().reg(Q5820::Block::kSeq, 0x01) & ~0x20));
       }},
      {"the memory from the host", [](Machine& m) { m.vga().vram()[0x4321] ^= 0xFF; }},
      {"a mode set by the host", [](Machine& m) { m.bios().set_mode(0x13); }},
  };
}

// The picture a controller that never drew one shows for `m`'s registers
// and memory.
Frame first_picture_of(Machine& m) {
  Q5820& shown = m.vga();
  Q5820 v;
  v.power_on(m.straps());
  v.set_misc(shown.misc());
  const Q5820::Block blocks[] = {Q5820::Block::kSeq, Q5820::Block::kGc, Q5820::Block::kCrtc, Q5820::Block::kAttr};
  for (Q5820::Block block : blocks) {
    for (int i = 0; i < 256; ++i) v.set_reg(block, uint8_t(i), shown.reg(block, uint8_t(i)));
  }
  for (int i = 0; i < 256; ++i) v.set_dac(i, shown.dac(i));
  v.io_write(0x3C6, shown.io_read(0x3C6));  // the pel mask
  v.io_read(0x3DA);
  v.io_write(0x3C0, shown.io_read(0x3C0));  // the palette address source
  v.vram() = std::as_const(shown).vram();
  return v.render(m.bios().state().mode);
}

TEST(Picture, EveryRenderShowsWhatAFirstPictureWould) {
  for (uint16_t mode : {0x03, 0x12, 0x13, 0x101, 0x107, 0x111, 0x112, 0x117}) {
    MachineFixture pc;
    Machine& m = pc.machine();
    ASSERT_TRUE(m.bios().set_mode(mode));
    // Something in every line, so that a line left as it was shows.
    for (uint32_t o = 0; o < 0x10000; o += 97) platform::poke8(0xA000, uint16_t(o), uint8_t(o >> 5));
    m.render();
    for (const Change& c : changes()) {
      SCOPED_TRACE("mode " + std::to_string(mode) + ", after " + c.name);
      c.make(m);
      const Frame shown = m.render();
      EXPECT_EQ(difference(shown, first_picture_of(m)), "");
      EXPECT_EQ(difference(m.render(), shown), "") << "held";
    }
  }
}

// A frame handed out is the picture of its time, whatever the device draws
// after it (it shares the device's arrays until then), and a frame written
// to by whoever holds it leaves the device's picture alone.
TEST(Picture, AFrameHandedOutStaysThePictureOfItsTime) {
  for (uint16_t mode : {0x03, 0x12, 0x101, 0x112}) {
    SCOPED_TRACE("mode " + std::to_string(mode));
    MachineFixture pc;
    Machine& m = pc.machine();
    ASSERT_TRUE(m.bios().set_mode(mode));
    for (uint32_t o = 0; o < 0x10000; o += 97) platform::poke8(0xA000, uint16_t(o), uint8_t(o >> 5));
    const Frame handed = m.render();
    const std::vector<uint8_t> rgb(handed.rgb.begin(), handed.rgb.end());
    const std::vector<uint8_t> index(handed.index.begin(), handed.index.end());
    std::vector<Frame> held;  // more frames held at once than the device keeps arrays for
    for (const Change& c : changes()) {
      SCOPED_TRACE(c.name);
      c.make(m);
      held.push_back(m.render());
      EXPECT_EQ(handed.rgb, rgb);
      EXPECT_EQ(handed.index, index);
    }
    Frame scribbled = m.render();
    const Frame before = first_picture_of(m);
    for (size_t i = 0; i < scribbled.rgb.size(); i += 7) scribbled.rgb[i] ^= 0xFF;
    for (size_t i = 0; i < scribbled.index.size(); i += 5) scribbled.index[i] ^= 0xFF;
    EXPECT_EQ(difference(m.render(), before), "");
  }
}

// A line that reads what the line above reads takes its picture; one that
// differs from it in its last or its first byte does not.
TEST(Picture, LinesLikeTheOneAboveAndLinesThatDifferAtAnEnd) {
  struct Case {
    uint16_t mode;
    uint32_t pitch, pixel_bytes;
    uint8_t fill, mark;  // every byte, and the byte that differs
  };
  for (const Case& c :
       {Case{0x101, 640, 1, 0x07, 0x0C}, Case{0x117, 2048, 2, 0x00, 0xFF}, Case{0x112, 2048, 3, 0x10, 0xE0}}) {
    SCOPED_TRACE("mode " + std::to_string(c.mode));
    MachineFixture pc;
    Machine& m = pc.machine();
    ASSERT_TRUE(m.bios().set_mode(c.mode));
    platform::poke_fill(0xA000, 0, c.fill, 16 * c.pitch);
    const Frame before = m.render();
    const uint32_t last = uint32_t(before.width) - 1;
    // The last byte line 5 reads, and the first byte of line 6.
    platform::poke8(0xA000, uint16_t(5 * c.pitch + (last + 1) * c.pixel_bytes - 1), c.mark);
    platform::poke8(0xA000, uint16_t(6 * c.pitch), c.mark);
    for (const Frame& f : {m.render(), first_picture_of(m)}) {
      auto rgb = [&](uint32_t x, uint32_t y) {
        const uint8_t* p = &f.rgb[(size_t(y) * f.width + x) * 3];
        return Rgb{p[0], p[1], p[2]};
      };
      const Rgb plain = rgb(last, 4), marked = rgb(last, 5);
      EXPECT_NE(plain, marked);
      EXPECT_EQ(rgb(0, 5), plain);
      EXPECT_NE(rgb(0, 6), plain);
      EXPECT_EQ(rgb(last, 6), plain);
      EXPECT_EQ(rgb(0, 7), plain);
      EXPECT_EQ(rgb(last, 7), plain);
    }
  }
}

}  // namespace
}  // namespace emu
