#include "emu/machine.h"

#include <cstdio>
#include <cstdlib>

#include "base/text.h"
#include "emu/bios/fonts.h"
#include "emu/bios/video_bios.h"
#include "emu/clock.h"
#include "emu/console.h"
#include "emu/dos.h"
#include "emu/heap.h"
#include "emu/keyboard.h"
#include "emu/q5820.h"
#include "emu/trace.h"
#include "platform/memory.h"

namespace emu {

namespace {

using base::hex;

std::string regs_text(const platform::Regs& r) {
  return "AX=" + hex(r.ax, 4) + " BX=" + hex(r.bx, 4) + " CX=" + hex(r.cx, 4) + " DX=" + hex(r.dx, 4);
}

uint32_t physical(uint16_t segment, uint16_t offset) { return (uint32_t{segment} << 4) + offset; }

constexpr uint32_t kConventionalSize = 0x100000;  // 1 MB, the device window cut out of it

}  // namespace

Machine::Machine(MachineConfig config)
    : config_(std::move(config)),
      trace_(std::make_unique<Trace>()),
      vga_(std::make_unique<Q5820>()),
      heap_(std::make_unique<Heap>()),
      clock_(std::make_unique<Clock>(config_)),
      keyboard_(std::make_unique<Keyboard>(*this)),
      bios_(std::make_unique<VideoBios>(*this, *vga_)),
      dos_(std::make_unique<Dos>(*this)),
      console_(std::make_unique<Console>(*this)),
      ram_(kConventionalSize, 0),
      linear_(&vga_->linear_write_window()) {}

Machine::~Machine() { platform::detail::forget_store_window(); }

Q5820& Machine::vga() {
  platform::detail::forget_store_window();
  return *vga_;
}

VideoBios& Machine::bios() {
  platform::detail::forget_store_window();
  return *bios_;
}

void Machine::power_on() {
  platform::detail::forget_store_window();
  vga_->power_on(config_.straps);
  bios_->set_mode(0x03);
  console_->reset();
  dos_->close_all();
  full_screen_ = false;
  waiting_ = false;
  poll_repeats_ = false;
  last_was_clock_ = false;
}

void Machine::note_activity(bool waiting_poll, WaitKind kind) {
  if (waiting_poll) check_stop();
  last_was_clock_ = waiting_poll && kind == WaitKind::kClock;
  poll_repeats_ = waiting_poll && waiting_ && wait_kind_ == kind;
  if (!waiting_poll) {
    waiting_ = false;
    return;
  }
  if (poll_repeats_) return;
  waiting_ = true;
  wait_kind_ = kind;
  if (on_wait) on_wait(kind);
}

int Machine::clock_seconds() {
  bool again = last_was_clock_;
  note_activity(true, WaitKind::kClock);
  if (on_clock_poll) on_clock_poll();
  return clock_->seconds(again);
}

uint8_t Machine::in8(uint16_t port) {
  uint8_t value = vga_->io_read(port);
  if (trace_->active()) trace_->line("in8 " + hex(port, 4) + " " + hex(value, 2));
  return value;
}

void Machine::out8(uint16_t port, uint8_t value) {
  if (trace_->active()) trace_->line("out8 " + hex(port, 4) + " " + hex(value, 2));
  vga_->io_write(port, value);
}

void Machine::out16(uint16_t port, uint16_t value) {
  if (trace_->active()) trace_->line("out16 " + hex(port, 4) + " " + hex(value, 4));
  // One bus cycle to the card: the low byte at the port, the high byte at the next.
  vga_->io_write(port, static_cast<uint8_t>(value & 0xFF));
  vga_->io_write(static_cast<uint16_t>(port + 1), static_cast<uint8_t>(value >> 8));
}

uint8_t Machine::read8(uint16_t segment, uint16_t offset) {
  uint32_t a = physical(segment, offset);
  if (a >= 0xA0000 && a < 0xC0000) return vga_->mem_read(a);
  return ram_[a % kConventionalSize];
}

void Machine::write8(uint16_t segment, uint16_t offset, uint8_t value) {
  uint32_t a = physical(segment, offset);
  if (a >= 0xA0000 && a < 0xC0000) {
    full_screen_ = true;
    vga_->mem_write(a, value);
    return;
  }
  ram_[a % kConventionalSize] = value;
}

void Machine::int16(platform::Regs& r) {
  switch (r.ah()) {
    case 0x00:
    case 0x10:
      r.ax = keyboard_->read();
      break;
    case 0x01:
    case 0x11:
      if (std::optional<uint16_t> key = keyboard_->peek()) {
        r.ax = *key;
        r.zero = false;
      } else {
        r.zero = true;
      }
      break;
    case 0x02:
    case 0x12:
      r.set_al(0x00);  // no shift key held
      break;
    default:
      break;
  }
}

void Machine::int21(platform::Regs& r) {
  if (r.ah() == 0x07) {
    r.set_al(keyboard_->read_char());
    r.carry = false;
  } else if (r.ax == 0x6601) {
    r.bx = config_.straps.codepage;
    r.dx = config_.straps.codepage;
    r.carry = false;
  } else {
    r.carry = true;  // a function this DOS does not offer
  }
}

void Machine::interrupt(uint8_t vector, platform::Regs& r) {
  bool key_wait = (vector == 0x16 && (r.ah() == 0x00 || r.ah() == 0x01 || r.ah() == 0x10 || r.ah() == 0x11)) ||
                  (vector == 0x21 && r.ah() == 0x07);
  note_activity(key_wait, WaitKind::kKey);
  std::string before = trace_->active() ? "int " + hex(vector, 2) + " " + regs_text(r) : std::string();
  switch (vector) {
    case 0x10:
      if (r.ah() == 0x00 || r.ax == 0x4F02) full_screen_ = true;
      bios_->int10(r);
      break;
    case 0x16:
      int16(r);
      break;
    case 0x21:
      int21(r);
      break;
    case 0x7A:
      bios_->int7a(r);
      break;
    default:
      break;  // no handler: an IRET
  }
  if (trace_->active()) {
    trace_->line(before + " -> " + regs_text(r) + " CF=" + (r.carry ? "1" : "0") + " ZF=" + (r.zero ? "1" : "0"));
  }
}

Frame Machine::render() {
  Frame f = vga_->render(bios_->state().mode);
  const Monitor monitor = config_.straps.monitor_on_cable();
  f.monitor_edid = monitor.edid();
  f.monitor = monitor.name();
  f.in_range = monitor.syncs_to(f.timing);
  // A graphics mode's text is the BIOS's drawing, in the font of its mode.
  if (!f.text) f.font = rom_font(bios_->state().char_height);
  f.notice_font = rom_font(16);
  return f;
}

namespace detail {
Machine* bound_machine = nullptr;

void no_machine_bound() {
  std::fputs("vtu: no emulated machine is bound to the platform interfaces\n", stderr);
  std::abort();
}
}  // namespace detail

void bind(Machine* m) {
  platform::detail::forget_store_window();
  detail::bound_machine = m;
}

}  // namespace emu
