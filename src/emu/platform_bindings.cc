// The platform interfaces the program calls, routed to the bound machine.
// Every entry tells the machine whether it is a waiting poll (a key poll or
// read, a clock reading) or anything else, so a wait is seen where it begins.
#include <string_view>

#include "emu/console.h"
#include "emu/dos.h"
#include "emu/heap.h"
#include "emu/keyboard.h"
#include "emu/machine.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/dos.h"
#include "platform/heap.h"
#include "platform/interrupts.h"
#include "platform/memory.h"
#include "platform/ports.h"

namespace {

emu::Machine& active() {
  platform::detail::forget_store_window();
  emu::Machine& m = emu::bound();
  m.note_activity(false, emu::WaitKind::kKey);
  return m;
}

// Any call that waits or reaches the BIOS: the window may move under it.
emu::Machine& bound_fresh() {
  platform::detail::forget_store_window();
  return emu::bound();
}

// A console call that draws: the display is in full-screen use from now on.
emu::Console& console() {
  emu::Machine& m = active();
  m.set_full_screen();
  return m.console();
}

}  // namespace

namespace platform {

uint8_t in8(uint16_t port) { return active().in8(port); }
void out8(uint16_t port, uint8_t value) { active().out8(port, value); }
void out16(uint16_t port, uint16_t value) { active().out16(port, value); }

uint8_t peek8(uint16_t segment, uint16_t offset) { return active().read8(segment, offset); }
namespace detail {

StoreWindow store_window;

void poke8_full(uint16_t segment, uint16_t offset, uint8_t value) {
  forget_store_window();
  emu::Machine& m = emu::bound();
  m.poke8(segment, offset, value);
  // The store went through the whole path (the wait ended, the screen is in
  // full-screen use): the stores after it into the same window need none of
  // that until another call comes.
  if (segment != 0xA000) return;
  uint32_t size = 0;
  if (uint8_t* base = m.linear_store_window(&size)) store_window = StoreWindow{base, size};
}

}  // namespace detail
uint16_t peek16(uint16_t segment, uint16_t offset) {
  emu::Machine& m = active();
  uint8_t lo = m.read8(segment, offset);
  uint8_t hi = m.read8(segment, static_cast<uint16_t>(offset + 1));
  return static_cast<uint16_t>(hi << 8 | lo);
}
void poke16(uint16_t segment, uint16_t offset, uint16_t value) {
  emu::Machine& m = active();
  m.write8(segment, offset, static_cast<uint8_t>(value & 0xFF));
  m.write8(segment, static_cast<uint16_t>(offset + 1), static_cast<uint8_t>(value >> 8));
}
void poke_fill(uint16_t segment, uint16_t offset, uint8_t value, std::size_t count) {
  active().poke_fill(segment, offset, value, count);
}
void poke_copy(uint16_t segment, uint16_t offset, const uint8_t* from, std::size_t count) {
  if (from) active().poke_copy(segment, offset, from, count);
}

// The machine decides from the vector and function whether this is a key wait.
void int86(uint8_t vector, Regs& r) { bound_fresh().interrupt(vector, r); }

int clock_seconds() { return bound_fresh().clock_seconds(); }

void* heap_alloc(std::size_t size) { return active().heap().alloc(size); }
void heap_free(void* block) { active().heap().free(block); }

FileHandle file_open(const char* name, const char* mode) {
  if (!name || !mode) return kNoFile;
  return active().dos().open(name, mode);
}
bool file_read_line(FileHandle f, char* buffer, int size) { return active().dos().read_line(f, buffer, size); }
bool file_error(FileHandle f) { return active().dos().error(f); }
bool file_write(FileHandle f, const char* text) { return text && active().dos().write(f, text); }
int file_read_chars(FileHandle f, char* buffer, int size) { return active().dos().read_chars(f, buffer, size); }
bool file_write_chars(FileHandle f, const char* text, int length) {
  return text && length >= 0 && active().dos().write(f, std::string_view(text, static_cast<size_t>(length)));
}
bool file_close(FileHandle f) { return active().dos().close(f); }
bool file_rename(const char* from, const char* to) { return from && to && active().dos().rename(from, to); }
bool file_delete(const char* name) { return name && active().dos().remove(name); }
bool file_exists(const char* name) { return name && active().dos().exists(name); }
int run_command(const char* command) { return active().dos().run_command(command ? command : ""); }
void std_write(const char* text) {
  if (text) active().dos().std_write(text);
}
void exit_program(int status) {
  active();
  throw emu::ProgramExit{status};
}

void con_text_mode(int mode) { console().text_mode(mode); }
void con_window(int left, int top, int right, int bottom) { console().window(left, top, right, bottom); }
void con_get_text_info(TextInfo* info) {
  emu::Console& c = console();
  if (info) *info = c.text_info();
}
void con_text_color(int colour) { console().text_color(colour); }
void con_text_background(int colour) { console().text_background(colour); }
void con_clear() { console().clear(); }
void con_goto(int x, int y) { console().go_to(x, y); }
void con_put_char(int c) { console().put_char(c); }
void con_put_string(const char* text) { console().put_string(text); }
bool con_save_rect(int left, int top, int right, int bottom, void* buffer) {
  return console().save_rect(left, top, right, bottom, buffer);
}
bool con_restore_rect(int left, int top, int right, int bottom, const void* buffer) {
  return console().restore_rect(left, top, right, bottom, buffer);
}
int con_read_key() {
  emu::Machine& m = bound_fresh();
  m.note_activity(true, emu::WaitKind::kKey);
  return m.keyboard().read_char();
}

}  // namespace platform
