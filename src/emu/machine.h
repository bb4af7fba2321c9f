// The emulated PC: the Q5820 controller with its video memory, the video and
// keyboard BIOS, DOS with drive C: and its command interpreter, the console
// library, the clock and the heap. A test makes one in a line; the host
// binds one to the platform interfaces with bind() and runs the program.
#pragma once
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "emu/frame.h"
#include "emu/monitor.h"
#include "emu/q5820.h"
#include "platform/interrupts.h"

namespace emu {

class Q5820;
class VideoBios;
class Keyboard;
class Dos;
class Console;
class Clock;
class Heap;
class Trace;

/// What the machine is built with: set with `vtu-pc set NAME=VALUE`.
struct Straps {
  uint8_t id = 0xC0;            // "id": GC FFh after 00h is written; absent unless bit 7 set and bit 3 clear
  uint8_t memory = 3;           // "memory": 0-3 = 256K, 512K, 1M, 2M; read-only in GC 12h bits 0-1
  uint8_t gc18 = 0x00;          // "gc18": power-on GC 18h; 40h selects the second timing table
  uint16_t codepage = 437;      // "codepage": DOS global code page (int 21h 6601h), 437 or 932
  uint8_t dbcs_5001_al = 0xFF;  // "dbcs5001": AL after int 10h AX=5001h (00h = supported)
  uint16_t dbcs_5001_bx = 0;    // "dbcs5001bx": BX after int 10h AX=5001h
  uint8_t dbcs_4b80_al = 0x00;  // "dbcs4b80": AL after int 10h AX=4B80h (AAh = present)
  uint8_t int7a_al = 0x00;      // "int7a": AL after int 7Ah AL=08h
  std::string program = "C:\\VTU\\VTU.EXE";       // "program": argv[0] as DOS reports it
  MonitorKind monitor = MonitorKind::kMultisync;  // "monitor": the monitor on the cable
  // A real monitor known by its EDID, on the cable in place of `monitor`
  // when set. Compared by its bytes: the same EDID read twice is the same
  // monitor.
  std::shared_ptr<const Edid> monitor_edid = nullptr;
  bool operator==(const Straps& o) const {
    auto edid_bytes = [](const Straps& s) {
      return s.monitor_edid ? std::string_view(s.monitor_edid->bytes) : std::string_view();
    };
    return id == o.id && memory == o.memory && gc18 == o.gc18 && codepage == o.codepage &&
           dbcs_5001_al == o.dbcs_5001_al && dbcs_5001_bx == o.dbcs_5001_bx && dbcs_4b80_al == o.dbcs_4b80_al &&
           int7a_al == o.int7a_al && program == o.program && monitor == o.monitor && edid_bytes(*this) == edid_bytes(o);
  }

  /// The monitor on the cable: the EDID's when there is one, else the kind.
  Monitor monitor_on_cable() const { return monitor_edid ? Monitor(monitor_edid) : Monitor(monitor); }
};

enum class ClockMode { kReal, kVirtual };

struct MachineConfig {
  std::filesystem::path drive_c;      // host folder that is drive C:
  std::filesystem::path current_dir;  // host folder that is the DOS current directory
  Straps straps;
  ClockMode clock = ClockMode::kReal;
  int clock_start_second = 0;  // virtual clock: the seconds field of the first reading
  int clock_step_ms = 250;     // virtual clock: advance per reading
};

/// The moment the program begins to wait: the host presents the screen then
/// (and takes a snapshot).
enum class WaitKind { kKey, kClock };

/// Thrown through the program by platform::exit_program; the runner catches it.
struct ProgramExit {
  int status;
};

/// Thrown when the program waits for a key and the key script is used up.
struct KeysExhausted : std::runtime_error {
  using std::runtime_error::runtime_error;
};

/// Thrown at the program's next poll (a key, the clock, a wait) once the
/// host has raised the stop flag; the runner lets it through to the host.
struct StopRequested {
  int signal;
};

class Machine {
 public:
  explicit Machine(MachineConfig config);
  ~Machine();
  Machine(const Machine&) = delete;
  Machine& operator=(const Machine&) = delete;

  /// Power-on: the controller's registers to their reset values with the
  /// straps, video memory cleared, the BIOS sets mode 03h.
  void power_on();

  const MachineConfig& config() const { return config_; }
  Straps& straps() { return config_.straps; }

  Q5820& vga();       // the device itself: a store window armed on it is dropped
  VideoBios& bios();  // as vga(): a store window armed on the device is dropped
  Keyboard& keyboard() { return *keyboard_; }
  Dos& dos() { return *dos_; }
  Console& console() { return *console_; }
  Clock& clock() { return *clock_; }
  Heap& heap() { return *heap_; }
  Trace& trace() { return *trace_; }

  // The bus, as the platform interfaces reach it (each access is traced).
  uint8_t in8(uint16_t port);
  void out8(uint16_t port, uint8_t value);
  void out16(uint16_t port, uint16_t value);
  uint8_t read8(uint16_t segment, uint16_t offset);
  /// A store from the program. Stores into a linear window take a short path
  /// (the test patterns write millions of bytes); the rest goes to write8.
  void poke8(uint16_t segment, uint16_t offset, uint8_t value) {
    note_other_activity();
    const LinearWindow& w = *linear_;
    if (segment == 0xA000 && offset < w.size && w.bank + offset < w.memory->size()) {
      full_screen_ = true;
      (*w.memory)[w.bank + offset] = value;
      w.written->mark(w.bank + offset);
      return;
    }
    write8(segment, offset, value);
  }
  void write8(uint16_t segment, uint16_t offset, uint8_t value);
  /// A string store from the program (rep stosb): `value` into `count`
  /// bytes from segment:offset on, the offset wrapping within the segment;
  /// the same as poke8 of each byte in turn, the window's rules taken once.
  void poke_fill(uint16_t segment, uint16_t offset, uint8_t value, std::size_t count);
  /// A string move from the program's memory (rep movsb): from[0] to
  /// segment:offset, and on, as poke_fill places them.
  void poke_copy(uint16_t segment, uint16_t offset, const uint8_t* from, std::size_t count);
  /// Where stores into segment A000h land while the window is linear: the
  /// first byte, with the bytes there in *size; nullptr in the other models.
  /// Valid until the next port write, mode set or power-on. The stores made
  /// there are not seen one by one: the whole range counts as written now.
  uint8_t* linear_store_window(uint32_t* size) {
    const LinearWindow& w = *linear_;
    if (w.size == 0) return nullptr;
    *size = w.size;
    w.written->mark(w.bank, w.size);
    return w.memory->data() + w.bank;
  }
  void interrupt(uint8_t vector, platform::Regs& r);

  /// The picture the monitor shows now.
  Frame render();

  // Hooks for the host front-end; any may be empty.
  std::function<void(WaitKind)> on_wait;  // the program begins to wait
  std::function<void(std::string_view)>
      on_stdout;                  // every text written to standard output; the host passes it on while !full_screen()
  std::function<void()> on_bell;  // teletype output of 07h
  std::function<void()> on_clock_poll;  // every reading of the clock (a wait on it goes on)

  /// True once the program has used the display as a full screen (a mode
  /// set, a console window, a direct write to video memory).
  bool full_screen() const { return full_screen_; }
  void set_full_screen() { full_screen_ = true; }
  /// A new run of a program starts on a screen it has not used yet.
  void clear_full_screen() { full_screen_ = false; }

  /// Called by every platform entry: tells the clock and keyboard whether a
  /// wait is beginning (a poll that follows anything else starts one, and so
  /// does a key poll after clock readings or the other way round); on_wait
  /// is called once at the start of each wait.
  void note_activity(bool waiting_poll, WaitKind kind);
  /// note_activity for any call that is not a waiting poll.
  void note_other_activity() {
    last_was_clock_ = false;
    waiting_ = false;
    poll_repeats_ = false;
  }

  /// The seconds field of the clock, as the program reads it (a reading is
  /// a waiting poll; one right after another lets the real clock rest).
  int clock_seconds();
  /// A flag the host raises (from a signal handler) to end the run at the
  /// next poll; nonzero is the reason, carried by StopRequested.
  void set_stop_flag(const volatile std::sig_atomic_t* flag) { stop_flag_ = flag; }
  /// Throws StopRequested when the stop flag is up.
  void check_stop() const {
    if (stop_flag_ && *stop_flag_) throw StopRequested{*stop_flag_};
  }

  /// True while the program is waiting (between the first poll and the next
  /// other platform call).
  bool waiting() const { return waiting_; }
  /// True when the platform call now running is a poll of the same kind as
  /// the one before it, with nothing else between: the program is looping.
  bool poll_repeats() const { return poll_repeats_; }

 private:
  MachineConfig config_;
  std::unique_ptr<Trace> trace_;
  std::unique_ptr<Q5820> vga_;
  std::unique_ptr<Heap> heap_;
  std::unique_ptr<Clock> clock_;
  std::unique_ptr<Keyboard> keyboard_;
  std::unique_ptr<VideoBios> bios_;
  std::unique_ptr<Dos> dos_;
  std::unique_ptr<Console> console_;
  bool full_screen_ = false;
  void int16(platform::Regs& r);
  void int21(platform::Regs& r);
  template <typename Store>
  void poke_run(uint16_t segment, uint16_t offset, std::size_t count, const Store& store);

  std::vector<uint8_t> ram_;  // conventional memory (the video window excluded)
  bool waiting_ = false;
  bool poll_repeats_ = false;
  WaitKind wait_kind_ = WaitKind::kKey;
  bool last_was_clock_ = false;
  const LinearWindow* linear_ = nullptr;  // the device's linear write window
  const volatile std::sig_atomic_t* stop_flag_ = nullptr;
};

/// Routes the platform interfaces to `m` (nullptr unbinds).
void bind(Machine* m);
namespace detail {
extern Machine* bound_machine;
[[noreturn]] void no_machine_bound();
}  // namespace detail

/// The bound machine; aborts with a message when none is bound.
inline Machine& bound() {
  if (!detail::bound_machine) detail::no_machine_bound();
  return *detail::bound_machine;
}

}  // namespace emu
