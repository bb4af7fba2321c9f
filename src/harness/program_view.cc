#include "harness/program_view.h"

#include <sstream>

#include "chip/monitor_type.h"
#include "chip/registers.h"
#include "chip/timings.h"
#include "common/program_values.h"
#include "emu/q5820.h"
#include "modes/mode_list.h"
#include "platform/interrupts.h"

namespace harness {

namespace {

constexpr int kFirstExtendedRow = 18;  // 101h: the rows the Monitor Type decides

// "101  Graphic    256      640x480   60Hz   512K": the words of a row.
std::vector<std::string> split_words(const char* text) {
  std::istringstream in(text);
  std::vector<std::string> words;
  for (std::string w; in >> w;) words.push_back(w);
  return words;
}

TestKind test_kind(int16_t kind) {
  switch (kind) {
    case vtu::kTestAuto: return TestKind::kAuto;
    case vtu::kTestLog: return TestKind::kLog;
    case vtu::kTestChar: return TestKind::kChar;
    default: return TestKind::kNone;
  }
}

}  // namespace

ProgramRun program_run() {
  ProgramRun run;
  run.test = test_kind(vtu::run_options.test_kind);
  run.delay = vtu::run_options.delay;
  run.pause = run.delay == vtu::kDelayPause;
  run.monitor_type = static_cast<int>(vtu::monitor_type);
  return run;
}

RunPlace autotest_place(uint16_t mode) {
  // The automatic run tests the rows of the Mode Test list that are on, in
  // their order; the list is up to date once the run has begun.
  RunPlace place;
  if (vtu::run_options.test_kind != vtu::kTestAuto) return place;
  for (int row = 0; row < vtu::kModeListRows; ++row) {
    if (vtu::ModeList[row].enabled != 1) continue;
    ++place.count;
    if (place.index == 0 && vtu::mode_of_text(vtu::ModeList[row].text) == mode) place.index = place.count;
  }
  return place;
}

std::vector<OfferedMode> measure_offered_modes(emu::Machine& machine) {
  std::vector<OfferedMode> modes;
  vtu::update_mode_list(vtu::chip_state.memory_code, vtu::type_index);
  emu::bind(&machine);
  for (int row = kFirstExtendedRow; row < vtu::kModeListRows; ++row) {
    if (vtu::ModeList[row].enabled != 1) continue;
    OfferedMode mode;
    mode.mode = vtu::mode_of_text(vtu::ModeList[row].text);
    const std::vector<std::string> words = split_words(vtu::ModeList[row].text);
    if (words.size() >= 4) {
      mode.colours = words[2];
      mode.resolution = words[3];
    }
    // The program's mode set, but keeping video memory (bit 15): clearing
    // 2 MB a mode is what would cost the time.
    platform::Regs r;
    r.ax = 0x4F02;
    r.bx = static_cast<uint16_t>(mode.mode | 0x8000);
    platform::int86(0x10, r);
    vtu::load_mode_timings(mode.mode);
    mode.timing = machine.vga().timing();
    modes.push_back(std::move(mode));
  }
  emu::bind(nullptr);
  return modes;
}

}  // namespace harness
