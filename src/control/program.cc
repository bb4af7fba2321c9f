#include "control/program.h"

#include <cstring>

#include "base/text.h"
#include "chip/monitor_type.h"
#include "chip/registers.h"
#include "common/program_values.h"
#include "drivers/tests.h"
#include "patterns/primitives.h"
#include "platform/dos.h"
#include "platform/interrupts.h"
#include "screens/mode_test_screen.h"
#include "screens/monitor_type_screen.h"

namespace vtu {

const char* const kBannerText =
    "               Norvane Mode Test Utility V 1.22\n\r"
    "                (C) Copyright Norvane Corporation. All rights reserved.\n\r";

const char* const kUsageText =
    "   Usage: VTU [options[,x1,x2,x3,x4]] [autotest|chartest|log] [delay|pause]\n"
    "   options:\n"
    "   ------------------------------------------------------------------------\n"
    "   /NA      don't modify autoexec.bat\n"
    "   ModeXXX  Set Mode XXX and return to DOS prompt\n"
    "            XXX is mode number in hexadecimal format\n"
    "   M1       monitor type is VGA\n"
    "   M2       monitor type is 8514\n"
    "   M3       monitor type is Multi_Scan\n"
    "   M4       monitor type is Multifrequency\n"
    "   M5       monitor type is VESA\n"
    "   M6       monitor type is Extended VESA\n"
    "   M7       monitor type is Advanced\n"
    "   x1,x2,x3,x4   only avalible for advanced monitor type\n"
    "   x1(0-1): for 640x480    0-60Hz    , 1-72Hz\n"
    "   x2(0-2): for 800x600    0-56Hz    , 1-60Hz   , 2-72Hz\n"
    "   x3(0-2): for 1024x768   0-87iHz   , 1-60Hz   , 2-72Hz\n"
    "   x4(0-1): for 1280x1024  0-85iHz   , 1-60Hz\n"
    "   ------------------------------------------------------------------------\n"
    "   autotest:  perform graphics auto testing mode\n"
    "   chartest:  perform character auto testing mode\n"
    "   log     :  perform mode(s) test define in VTU.log\n"
    "   delay:     delay second for auto testing mode\n"
    "   pause:     wait key press for auto testing mode";

namespace {

constexpr const char* kParameterError = "  Parameter error !!!\n";
constexpr int16_t kDefaultType = 3;  // Multi_Scan, for a command line not understood
constexpr int16_t kKeywordDelay = 5;
constexpr int kAdvanced = 7;

// Words are compared whole or by their start; only A to Z are folded.
using base::ascii_lower;
using base::equal_ignoring_case;
using base::starts_with_ignoring_case;

bool is_help_word(const char* word) {
  return equal_ignoring_case(word, "/help") || equal_ignoring_case(word, "/?") || equal_ignoring_case(word, "-help") ||
         equal_ignoring_case(word, "-?");
}

int lower_hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return 0;  // anything else counts as a 0 digit
}

// "modeXXX", already in lower case: up to three digits after "mode".
int16_t mode_number(const char* word) {
  size_t length = std::strlen(word);
  if (length > 7) length = 7;
  int value = 0;
  for (size_t i = 4; i < length; ++i) value = value * 16 + lower_hex_digit(word[i]);
  return static_cast<int16_t>(value);
}

// Leading white space, an optional sign, then digits up to the first other
// character; no digits give 0. The value wraps to 16 bits.
int16_t decimal_value(const char* word) {
  while (*word == ' ' || (*word >= '\t' && *word <= '\r')) ++word;
  bool negative = false;
  if (*word == '+' || *word == '-') negative = *word++ == '-';
  uint16_t value = 0;
  for (; *word >= '0' && *word <= '9'; ++word) {
    value = static_cast<uint16_t>(value * 10 + (*word - '0'));
  }
  if (negative) value = static_cast<uint16_t>(-value);
  return static_cast<int16_t>(value);
}

int16_t keyword_kind(const char* word) {
  if (equal_ignoring_case(word, "autotest")) return kTestAuto;
  if (equal_ignoring_case(word, "log")) return kTestLog;
  if (equal_ignoring_case(word, "chartest")) return kTestChar;
  return kTestNone;
}

// 1 to 6 when the word is exactly "Mn" of a fixed type, else 0.
int fixed_type(const char* word) {
  if (ascii_lower(word[0]) != 'm' || word[1] < '1' || word[1] > '6' || word[2] != '\0') return 0;
  return word[1] - '0';
}

// The Advanced list "M7,x1,x2,x3,x4": the choices sit at positions 3, 5, 7
// and 9. A shorter word, or a choice outside its range, is rejected and
// nothing is stored.
bool read_advanced_list(const char* word, AdvancedRefresh* out) {
  if (std::strlen(word) < 10) return false;
  constexpr int kPositions[4] = {3, 5, 7, 9};
  constexpr int kHighest[4] = {1, 2, 2, 1};
  int choice[4];
  for (int k = 0; k < 4; ++k) {
    unsigned char c = static_cast<unsigned char>(word[kPositions[k]]);
    if (c < '0' || c - '0' > kHighest[k]) return false;
    choice[k] = c - '0';
  }
  out->x1 = static_cast<int16_t>(choice[0]);
  out->x2 = static_cast<int16_t>(choice[1]);
  out->x3 = static_cast<int16_t>(choice[2]);
  out->x4 = static_cast<int16_t>(choice[3]);
  return true;
}

uint8_t with_type(uint8_t gc12, int type) { return static_cast<uint8_t>((gc12 & 0x0F) | (type << 4)); }

void set_type(int type) {
  monitor_type = static_cast<MonitorType>(type);
  type_index = static_cast<int16_t>(type - 1);
}

// Option, keyword and delay of a command line of one to three words. All
// messages come first; GC 12h and GC 13h are then written once, together.
// Returns true when a parameter error was reported.
bool parse_command_line(int n, char** argv, bool mode_set) {
  run_options.test_kind = n >= 2 ? keyword_kind(argv[2]) : kTestNone;
  if (n == 3) {
    run_options.delay = equal_ignoring_case(argv[3], "pause") ? kDelayPause : decimal_value(argv[3]);
  } else if (n == 2) {
    run_options.delay = kKeywordDelay;
  }

  unlock_extended();
  uint8_t g12 = gc_read(kGcConfig);
  uint8_t g13 = gc_read(kGcRefresh);
  uint8_t new12 = g12;
  uint8_t new13 = g13;
  bool error = false;
  const char* option = argv[1];

  if (int type = fixed_type(option)) {
    set_type(type);
    new12 = with_type(g12, type);
    new13 = refresh_presets[type - 1];
    platform::std_write(kBannerText);
    platform::std_write(monitor_type_texts[type - 1]);
  } else if (starts_with_ignoring_case(option, "M7")) {
    set_type(kAdvanced);
    new12 = with_type(g12, kAdvanced);
    platform::std_write(kBannerText);
    platform::std_write(monitor_type_texts[kAdvanced - 1]);
    if (std::strchr(option, ',')) {
      AdvancedRefresh list;
      if (read_advanced_list(option, &list)) {
        *advanced_refresh = list;
        new13 = encode_refresh(list);
      } else {
        platform::std_write(kParameterError);
        error = true;
      }
    }
  } else if (n == 1 && is_help_word(option)) {
    platform::std_write(kUsageText);
  } else if (mode_set) {
    // The mode is set; the registers are written back as they were.
  } else {
    platform::std_write(kParameterError);
    error = true;
    set_type(kDefaultType);
    new12 = with_type(g12, kDefaultType);
  }

  unlock_extended();
  gc_write(kGcConfig, new12);
  gc_write(kGcRefresh, new13);
  return error;
}

// False when the log keyword found no vtu.log.
bool run_automatic_test() {
  bool log_read = true;
  switch (run_options.test_kind) {
    case kTestAuto: run_graphics_tests(chip_state.memory_code, type_index); break;
    case kTestLog:
      log_read = run_logged_tests();
      platform::run_command("cls");
      break;
    case kTestChar: run_character_tests(); break;
    default: break;
  }
  return log_read;
}

void reset_run() {
  reset_program_values();
  reset_chip_state();
  reset_monitor_state();
  reset_monitor_type_screen();
  reset_mode_list();
}

void end_run() {
  if (environment_code == 5) set_video_mode(0x03);
}

}  // namespace

int program_main(int argc, char** argv) {
  reset_run();
  create_advanced_refresh();
  int n = argc > 0 ? argc - 1 : 0;

  uint8_t gc12 = 0;
  if (!detect_controller(&gc12)) {
    end_run();
    return kExitNoController;
  }
  read_monitor_type(gc12);

  bool interactive = n == 0 || (n == 1 && equal_ignoring_case(argv[1], "/na"));
  // A command-line run never shows the Advanced choices, but the mode list
  // reads them: start it from the controller's, within range.
  if (!interactive) read_refresh_config(true);

  bool mode_set = false;
  if (n == 1) {
    for (char* c = argv[1]; *c; ++c) *c = ascii_lower(*c);
    if (std::strncmp(argv[1], "mode", 4) == 0) {
      set_video_mode(mode_number(argv[1]));
      mode_set = true;
    }
  }

  bool parameter_error = false;
  if (interactive) {
    run_main_menu(n == 0, argv);
  } else if (n >= 4) {
    platform::std_write(kParameterError);
    parameter_error = true;
  } else {
    parameter_error = parse_command_line(n, argv, mode_set);
  }

  const bool log_read = run_automatic_test();
  end_run();
  // A parameter error is the first thing that went wrong and is told first.
  if (parameter_error) return kExitParameterError;
  return log_read ? kExitOk : kExitLogMissing;
}

int mode_word_value(const char* word) {
  if (!starts_with_ignoring_case(word, "mode")) return -1;
  char lower[8] = {};
  for (size_t i = 0; i < sizeof lower - 1 && word[i]; ++i) lower[i] = ascii_lower(word[i]);
  return static_cast<uint16_t>(mode_number(lower));
}

bool is_program_word(const char* word) {
  return fixed_type(word) != 0 || starts_with_ignoring_case(word, "M7") || mode_word_value(word) >= 0 ||
         equal_ignoring_case(word, "/na") || is_help_word(word) || keyword_kind(word) != kTestNone ||
         equal_ignoring_case(word, "pause");
}

uint16_t detect_dbcs_environment() {
  // One register set for the whole probe: what a step does not set up is
  // left as the previous service returned it.
  platform::Regs r;
  r.ax = 0x5001;
  platform::int86(0x10, r);
  if (r.al() == 0x00) return r.bx == 0x0051 ? 1 : 0;

  r.ax = 0x6601;
  platform::int86(0x21, r);
  if (!r.carry) {
    if (r.bx == 437) return 0;
    if (r.bx == 932) return 5;
  }

  r.ax = 0x4B80;
  platform::int86(0x10, r);
  if (r.al() != 0xAA) return 0;
  r.set_al(0x08);
  platform::int86(0x7A, r);
  return r.al() == 0x00 ? 0 : 3;
}

}  // namespace vtu
