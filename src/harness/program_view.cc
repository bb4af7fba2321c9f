#include "harness/program_view.h"

#include <sstream>

#include "chip/monitor_type.h"
#include "chip/registers.h"
#include "chip/timings.h"
#include "common/program_values.h"
#include "control/program.h"
#include "emu/q5820.h"
#include "harness/runner.h"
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

int mode_word(const std::vector<std::string>& args) {
  return args.size() == 1 ? vtu::mode_word_value(args[0].c_str()) : -1;
}

bool is_program_word(const std::string& word) { return vtu::is_program_word(word.c_str()); }

uint8_t gc12_as_started(uint8_t gc12) {
  // read_monitor_type: Multi_Scan, the configuration bits but the memory code cleared.
  return (gc12 & 0xF0) == 0 ? static_cast<uint8_t>(0x30 | (gc12 & 0x03)) : gc12;
}

std::string restoring_word(uint8_t gc12, uint8_t gc13) {
  const int type = gc12 >> 4;
  if (type >= 1 && type <= 6) return gc13 == vtu::refresh_presets[type - 1] ? "M" + std::to_string(type) : "";
  if (type != 7) return "";
  // The Advanced list whose encoding is this GC 13h, when each choice is in range.
  vtu::AdvancedRefresh list;
  list.x3 = gc13 & 3;
  list.x2 = (gc13 >> 2) & 3;
  list.x1 = (gc13 >> 4) & 3;
  list.x4 = (gc13 >> 6) & 3;
  if (list.x1 > 1 || list.x2 > 2 || list.x3 > 2 || list.x4 > 1 || vtu::encode_refresh(list) != gc13) return "";
  return "M7," + std::to_string(list.x1) + "," + std::to_string(list.x2) + "," + std::to_string(list.x3) + "," +
         std::to_string(list.x4);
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

namespace {

// The row's mode set as the mode test sets it and timed by the loader.
OfferedMode measure_row(emu::Machine& machine, int row, bool exact) {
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
  if (mode.mode >= 0x100) {
    r.ax = 0x4F02;
    r.bx = static_cast<uint16_t>(mode.mode | 0x8000);
  } else {
    r.ax = static_cast<uint16_t>(mode.mode | 0x80);
  }
  platform::int86(0x10, r);
  vtu::load_mode_timings(mode.mode);
  mode.timing = machine.vga().timing();
  if (exact) {
    emu::Frame frame = machine.render();
    mode.signal = emu::card_timing(machine.vga(), frame);
    frame.rgb.clear();
    frame.index.clear();
    frame.cells.clear();
    mode.frame = std::move(frame);
  }
  return mode;
}

}  // namespace

std::vector<OfferedMode> measure_offered_modes(emu::Machine& machine, bool exact) {
  std::vector<OfferedMode> modes;
  vtu::update_mode_list(vtu::chip_state.memory_code, vtu::type_index);
  emu::bind(&machine);
  for (int row = kFirstExtendedRow; row < vtu::kModeListRows; ++row)
    if (vtu::ModeList[row].enabled == 1) modes.push_back(measure_row(machine, row, exact));
  emu::bind(nullptr);
  return modes;
}

bool measure_modes_as_set(emu::Machine& machine, const std::vector<uint16_t>& modes, std::vector<OfferedMode>* measured,
                          std::vector<uint16_t>* not_offered) {
  // A run that only sets a mode reads the type and the refresh choices and
  // writes them back as they were.
  machine.on_stdout = nullptr;
  machine.on_wait = nullptr;
  if (run_program(machine, {"mode3"}) == kExitNoController) return false;
  if (modes.empty()) {
    *measured = measure_offered_modes(machine, true);
    return true;
  }
  vtu::update_mode_list(vtu::chip_state.memory_code, vtu::type_index);
  emu::bind(&machine);
  for (uint16_t mode : modes) {
    int found = -1;
    for (int row = 0; row < vtu::kModeListRows && found < 0; ++row)
      if (vtu::ModeList[row].enabled == 1 && vtu::mode_of_text(vtu::ModeList[row].text) == mode) found = row;
    if (found < 0)
      not_offered->push_back(mode);
    else
      measured->push_back(measure_row(machine, found, true));
  }
  emu::bind(nullptr);
  return true;
}

}  // namespace harness
