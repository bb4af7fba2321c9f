/*
 * Runs the interactive mode on a text screen: it probes the environment, sets the video mode,
 * paints the background, then opens the banner and key help windows around a menu loop that ends
 * when menu_run() returns -1. The two choices hand control to the monitor type and mode test
 * screens. Once the windows are down, the AUTOEXEC question may follow, and clearing the screen
 * comes last.
 */
#include "chip/monitor_type.h"
#include "chip/registers.h"
#include "common/program_values.h"
#include "control/program.h"
#include "patterns/primitives.h"
#include "persist/autoexec.h"
#include "platform/console.h"
#include "platform/dos.h"
#include "screens/mode_test_screen.h"
#include "screens/monitor_type_screen.h"
#include "ui/menu.h"
#include "ui/window.h"

namespace vtu {

namespace {

const char* const kKeyHelpText = "          HOME/END/UP/DOWN - CHANGE , ENTER - SELECT , ESC - BACK ";
const char* const kAutoexecQuestion = " Do you want to modify AUTOEXEC.BAT ? (y/n)";

constexpr uint16_t kShade = 0xB2;
constexpr MonitorType kDefaultType = 3;  // Multi_Scan

void fill_background() {
  for (int16_t col = 1; col <= 80; ++col) {
    for (int16_t row = 1; row <= 25; ++row) put_cell(kShade, col, row, 0x0F00, 0x1000);
  }
}

// Asks the AUTOEXEC question and, on Y or y, updates the file while the
// question is still on screen. Every other key than Y, y, N, n (both halves
// of an extended key) is ignored.
void ask_autoexec(const char* program_path) {
  Window* question = window_create(15, 10, 10, 65, 11, 2, 0x0F00, nullptr, 1, 2, 0x2000);
  window_open(question);
  print_escaped(kAutoexecQuestion);
  platform::con_goto(45, 1);
  for (;;) {
    int c = platform::con_read_key();
    if (c == 0) {
      // The second half of an extended key can equal a letter, such as 59h for Shift+F6, which is
      // 'Y', so it is dropped here before the next test.
      platform::con_read_key();
    } else if (c == 'Y' || c == 'y') {
      update_autoexec(type_index, program_path);
      break;
    } else if (c == 'N' || c == 'n') {
      break;
    }
  }
  window_destroy(question);
}

}  // namespace

void run_main_menu(bool ask, char** argv) {
  environment_code = detect_dbcs_environment();
  if (environment_code == 5) {
    set_video_mode(0x02);
  } else {
    platform::con_text_mode(3);
  }
  screen_columns = 80;
  read_refresh_config(true);
  fill_background();
  unlock_extended();
  // The type sits in the upper four bits: 5Dh gives 5.
  monitor_type = static_cast<MonitorType>(gc_read(kGcConfig) >> 4);
  if (monitor_type == 0) monitor_type = kDefaultType;

  // 79 for 80 columns, which leaves column 80 for the frame.
  int16_t right = static_cast<int16_t>(screen_columns - 1);
  Window* banner = window_create(2, 2, 2, right, 4, 1, 0x0F00, nullptr, 1, 2, 0x1000);
  Window* key_help = window_create(2, 22, 22, right, 23, 1, 0x0F00, nullptr, 1, 2, 0x1000);
  platform::con_text_color(14);
  platform::con_text_background(1);
  window_open(banner);
  print_escaped(kBannerText);
  window_open(key_help);
  print_escaped(kKeyHelpText);
  platform::con_text_color(15);
  platform::con_text_background(2);

  Window* menu_window = window_create(10, 10, 10, 25, 13, 2, 0x0F00, nullptr, 1, 2, 0x2000);
  window_shadow(menu_window, 1);
  Menu* menu = menu_create(main_menu_items, 15, 0, 0);

  for (;;) {
    int16_t r = menu_run(menu, menu_window, nullptr, 0);
    if (r == -1) break;
    if (r == 0) {
      run_monitor_type_screen();
      window_shadow(menu_window, 1);
    } else if (r == 1) {
      run_mode_test_screen();
    }
  }

  // The shadow lies outside the frame and needs the window as its argument, so it goes before the
  // window does.
  window_shadow(menu_window, 0);
  window_destroy(menu_window);
  menu_free(menu);
  window_destroy(banner);
  window_destroy(key_help);

  // A null argv or argv[0] becomes an empty path.
  if (ask) ask_autoexec(argv && argv[0] ? argv[0] : "");
  platform::run_command("cls");
}

}  // namespace vtu
