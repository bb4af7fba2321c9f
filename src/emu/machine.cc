#include "emu/machine.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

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

// A trace line built in place: a port access or an interrupt costs no
// allocation on its way to the trace, and its fields are stored straight
// (an interrupt is traced twice a call, and a test pattern makes thousands).
class LineText {
 public:
  template <std::size_t N>
  LineText& text(const char (&s)[N]) {
    if (n_ + N - 1 > sizeof buf_) return *this;
    for (std::size_t i = 0; i + 1 < N; ++i) buf_[n_ + i] = s[i];
    n_ += N - 1;
    return *this;
  }
  /// `value` in exactly `digits` (2 or 4) upper-case hex digits.
  LineText& hex(unsigned value, int digits) {
    if (n_ + 4 > sizeof buf_) return *this;
    char* p = buf_ + n_;
    if (digits == 4) {
      p[0] = kDigits[(value >> 12) & 15];
      p[1] = kDigits[(value >> 8) & 15];
      p += 2;
    }
    p[0] = kDigits[(value >> 4) & 15];
    p[1] = kDigits[value & 15];
    n_ += std::size_t(digits == 4 ? 4 : 2);
    return *this;
  }
  LineText& regs(const platform::Regs& r) {
    return text("AX=").hex(r.ax, 4).text(" BX=").hex(r.bx, 4).text(" CX=").hex(r.cx, 4).text(" DX=").hex(r.dx, 4);
  }
  std::string_view view() const { return {buf_, n_}; }

 private:
  static constexpr char kDigits[] = "0123456789ABCDEF";
  char buf_[160];
  std::size_t n_ = 0;
};

// B800h:0010h is B8010h. The highest sum, FFFFh:FFFFh, is 10FFEFh, beyond 1 MB, so RAM accesses
// take it modulo kConventionalSize and land at FFEFh.
uint32_t physical(uint16_t segment, uint16_t offset) { return (uint32_t{segment} << 4) + offset; }

constexpr uint32_t kConventionalSize = 0x100000;                  // 1 MB, the device window cut out of it
constexpr uint32_t kWindowStart = 0xA0000, kWindowEnd = 0xC0000;  // what the controller decodes

}  // namespace

// vga_ must be constructed before bios_ and linear_, which are initialised through it.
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

// Each call drops the store window; using a reference kept from an earlier call does not.
Q5820& Machine::vga() {
  platform::detail::forget_store_window();
  return *vga_;
}

VideoBios& Machine::bios() {
  platform::detail::forget_store_window();
  return *bios_;
}

// The card is powered on from the straps before the BIOS sets text mode 03h on it.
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

// A poll repeats when the activity noted just before it was a poll of the same kind. Of two key
// polls in a row, the first calls on_wait and the second only sets poll_repeats_. A clock poll
// after them calls on_wait again, and anything that is not a poll ends the run.
void Machine::note_activity(bool waiting_poll, WaitKind kind) {
  if (waiting_poll) check_stop();
  last_was_clock_ = waiting_poll && kind == WaitKind::kClock;
  // Must come before waiting_ and wait_kind_ are overwritten below.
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
  // Read first, because note_activity() sets last_was_clock_ for this very reading.
  bool again = last_was_clock_;
  note_activity(true, WaitKind::kClock);
  if (on_clock_poll) on_clock_poll();
  return clock_->seconds(again);
}

uint8_t Machine::in8(uint16_t port) {
  uint8_t value = vga_->io_read(port);
  if (trace_->ports_active()) trace_->line(LineText().text("in8 ").hex(port, 4).text(" ").hex(value, 2).view());
  return value;
}

void Machine::out8(uint16_t port, uint8_t value) {
  if (trace_->ports_active()) trace_->line(LineText().text("out8 ").hex(port, 4).text(" ").hex(value, 2).view());
  vga_->io_write(port, value);
}

void Machine::out16(uint16_t port, uint16_t value) {
  if (trace_->ports_active()) trace_->line(LineText().text("out16 ").hex(port, 4).text(" ").hex(value, 4).view());
  // One bus cycle to the card: the low byte at the port, the high byte at the next.
  vga_->io_write(port, static_cast<uint8_t>(value & 0xFF));
  vga_->io_write(static_cast<uint16_t>(port + 1), static_cast<uint8_t>(value >> 8));
}

uint8_t Machine::read8(uint16_t segment, uint16_t offset) {
  uint32_t a = physical(segment, offset);
  if (a >= kWindowStart && a < kWindowEnd) return vga_->mem_read(a);
  return ram_[a % kConventionalSize];
}

void Machine::write8(uint16_t segment, uint16_t offset, uint8_t value) {
  uint32_t a = physical(segment, offset);
  if (a >= kWindowStart && a < kWindowEnd) {
    full_screen_ = true;
    vga_->mem_write(a, value);
    return;
  }
  ram_[a % kConventionalSize] = value;
}

// A run of `count` bytes from segment:offset in pieces: the offset wraps
// within the segment as a string instruction's does, and each piece is
// split where it enters and leaves the controller's window. `store` gets
// (in the window or not, physical address, bytes, index of the first byte).
template <typename Store>
void Machine::poke_run(uint16_t segment, uint16_t offset, std::size_t count, const Store& store) {
  note_other_activity();
  std::size_t done = 0;
  while (done < count) {
    const std::size_t piece = std::min<std::size_t>(count - done, 0x10000u - offset);
    uint32_t a = physical(segment, offset);
    const uint32_t end = a + uint32_t(piece);
    while (a < end) {
      const bool device = a >= kWindowStart && a < kWindowEnd;
      const uint32_t stop = std::min(end, device ? kWindowEnd : a < kWindowStart ? kWindowStart : end);
      if (device) full_screen_ = true;
      store(device, a, stop - a, done + (a - physical(segment, offset)));
      a = stop;
    }
    done += piece;
    offset = 0;
  }
}

void Machine::poke_fill(uint16_t segment, uint16_t offset, uint8_t value, std::size_t count) {
  poke_run(segment, offset, count, [&](bool device, uint32_t a, uint32_t n, std::size_t) {
    if (device) {
      vga_->mem_fill(a, n, value, value);
    } else {
      for (uint32_t i = 0; i < n; ++i) ram_[(a + i) % kConventionalSize] = value;
    }
  });
}

void Machine::poke_copy(uint16_t segment, uint16_t offset, const uint8_t* from, std::size_t count) {
  poke_run(segment, offset, count, [&](bool device, uint32_t a, uint32_t n, std::size_t first) {
    if (device) {
      vga_->mem_copy(a, from + first, n);
    } else {
      for (uint32_t i = 0; i < n; ++i) ram_[(a + i) % kConventionalSize] = from[first + i];
    }
  });
}

void Machine::int16(platform::Regs& r) {
  switch (r.ah()) {
    case 0x00:
    case 0x10: r.ax = keyboard_->read(); break;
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
    default: break;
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
  const bool traced = trace_->active();
  LineText line;
  if (traced) line.text("int ").hex(vector, 2).text(" ").regs(r);
  switch (vector) {
    case 0x10:
      if (r.ah() == 0x00 || r.ax == 0x4F02) full_screen_ = true;
      bios_->int10(r);
      break;
    case 0x16: int16(r); break;
    case 0x21: int21(r); break;
    case 0x7A: bios_->int7a(r); break;
    default: break;  // no handler: an IRET
  }
  if (trace_->active()) {
    trace_->line(line.text(" -> ").regs(r).text(r.carry ? " CF=1" : " CF=0").text(r.zero ? " ZF=1" : " ZF=0").view());
  }
}

Frame Machine::render() {
  // Stores through an armed window are not seen one by one: the next one
  // arms it again, and the pages it covers count as written again.
  platform::detail::forget_store_window();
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

// The machine is not owned: the caller keeps it alive while it is bound.
void bind(Machine* m) {
  platform::detail::forget_store_window();
  detail::bound_machine = m;
}

}  // namespace emu
