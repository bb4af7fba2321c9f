/*
 * Lets the user pick a Monitor Type, or a refresh rate for each resolution under Advanced, and
 * writes the outcome to the graphics controller. The menus nest: menu_run on the type list calls
 * advanced_action, whose own menu_run calls refresh_action. The inner levels leave their results
 * in advanced_chosen and the shared advanced_refresh record. The registers are written only after
 * the list has returned, the type first and the refresh configuration after it.
 */
#include "screens/monitor_type_screen.h"

#include "chip/monitor_type.h"
#include "chip/registers.h"
#include "platform/console.h"
#include "platform/interrupts.h"
#include "ui/window.h"

namespace vtu {

// Tells run_monitor_type_screen that Advanced was visited, since menu_run returns -1 for ESC with
// or without such a visit.
int16_t advanced_chosen = 0;

namespace {

// The refresh rate and horizontal frequency of each type at 640x480,
// 800x600, 1024x768 and 1280x1024; row index + 1 is the Monitor Type.
// clang-format off
MenuItem monitor_type_items[8] = {
  { "      VGA       60Hz/31.5KHz      x               x            x         ", nullptr, 1, nullptr,         nullptr, nullptr },
  { "     8514       60Hz/31.5KHz      x         87iHz/34.9KHz      x         ", nullptr, 1, nullptr,         nullptr, nullptr },
  { " Multi_Scan     60Hz/31.5KHz  56Hz/35.4KHz  87iHz/34.9KHz      x         ", nullptr, 1, nullptr,         nullptr, nullptr },
  { " Multifrequency 60Hz/31.5KHz  56Hz/35.4KHz  60Hz/49.0KHz       x         ", nullptr, 1, nullptr,         nullptr, nullptr },
  { "     VESA       60Hz/31.5KHz  56Hz/35.4KHz  72Hz/57.9KHz   85iHz/41.67KHz", nullptr, 1, nullptr,         nullptr, nullptr },
  { " Extended VESA  60Hz/31.5KHz  56Hz/35.4KHz  72Hz/57.9KHz   60Hz/64.3KHz  ", nullptr, 1, nullptr,         nullptr, nullptr },
  { "   Advanced                                                              ", nullptr, 1, advanced_action, nullptr, nullptr },
  { nullptr,                                                                     nullptr, 0, nullptr,         nullptr, nullptr },
};

// The row index reaches refresh_action and picks both the x field and the table in refresh_items,
// so all three must keep the same order.
MenuItem resolution_items[5] = {
  { "  640x480   ", nullptr, 1, refresh_action, nullptr, nullptr },
  { "  800x600   ", nullptr, 1, refresh_action, nullptr, nullptr },
  { " 1024x768   ", nullptr, 1, refresh_action, nullptr, nullptr },
  { " 1280x1024  ", nullptr, 1, refresh_action, nullptr, nullptr },
  { nullptr,        nullptr, 0, nullptr,        nullptr, nullptr },
};

// One table per resolution; the row index is the value of its x field.
MenuItem refresh_640_items[3] = {
  { "  1. 60Hz   ", nullptr, 1, nullptr, nullptr, nullptr },
  { "  2. 72Hz   ", nullptr, 1, nullptr, nullptr, nullptr },
  { nullptr,        nullptr, 0, nullptr, nullptr, nullptr },
};
MenuItem refresh_800_items[4] = {
  { "  1. 56Hz ", nullptr, 1, nullptr, nullptr, nullptr },
  { "  2. 60Hz ", nullptr, 1, nullptr, nullptr, nullptr },
  { "  3. 72Hz ", nullptr, 1, nullptr, nullptr, nullptr },
  { nullptr,      nullptr, 0, nullptr, nullptr, nullptr },
};
MenuItem refresh_1024_items[4] = {
  { "  1. 87iHz ", nullptr, 1, nullptr, nullptr, nullptr },
  { "  2. 60Hz  ", nullptr, 1, nullptr, nullptr, nullptr },
  { "  3. 72Hz  ", nullptr, 1, nullptr, nullptr, nullptr },
  { nullptr,       nullptr, 0, nullptr, nullptr, nullptr },
};
MenuItem refresh_1280_items[3] = {
  { "  1. 85iHz ", nullptr, 1, nullptr, nullptr, nullptr },
  { "  2. 60Hz  ", nullptr, 1, nullptr, nullptr, nullptr },
  { nullptr,       nullptr, 0, nullptr, nullptr, nullptr },
};
// clang-format on

MenuItem* const refresh_items[4] = {refresh_640_items, refresh_800_items, refresh_1024_items, refresh_1280_items};

const char* const kMonitorTypeHeader = "  Monitor Type   (640x480)     (800x600)     (1024x768)    (1280x1024)  ";

const char* const kAdvancedWarning =
    " Please confirm that your selection in Advanced Monitor Type will\n\r"
    " not damage your monitor. We will not take any responsibility for\n\r"
    " your selection.\n\n\r"
    " Press any key to continue ....";

// Zero-based row of Advanced in monitor_type_items; its Monitor Type is one higher, 7.
constexpr int16_t kAdvancedIndex = 6;
constexpr int16_t kListOffset = 7 - 5;  // list_top - top of the Monitor Type window

// BIOS teletype output: function 0Eh in AH with the bell character 07h in AL.
void sound_bell() {
  platform::Regs r;
  r.ax = 0x0E07;
  platform::int86(0x10, r);
}

// One key without echo; the second half of an extended key is taken too.
void wait_any_key() {
  if (platform::con_read_key() == 0) platform::con_read_key();
}

// Points into the shared record, so a write through the result changes the current choice at once.
// Null when there is no record or k is outside 0 to 3.
int16_t* refresh_field(int16_t k) {
  AdvancedRefresh* r = advanced_refresh;
  if (!r) return nullptr;
  switch (k) {
    case 0: return &r->x1;
    case 1: return &r->x2;
    case 2: return &r->x3;
    case 3: return &r->x4;
    default: return nullptr;
  }
}

// A menu over `items` in a shadowed window of the screen's colours.
struct PopupMenu {
  Window* window;
  Menu* menu;
};

// The start row counts from the window's top, not from list_top. The caller owns the window and
// the menu and gives both back through close_popup.
PopupMenu open_popup(int16_t left, int16_t top, int16_t list_top, int16_t right, int16_t bottom, const char* title,
                     MenuItem* items, int16_t initial_row) {
  Window* window = window_create(left, top, list_top, right, bottom, 2, 0x0F00, title, 15, 2, 0x2000);
  window_shadow(window, 1);
  return {window, menu_create(items, 15, initial_row, 0)};
}

void close_popup(const PopupMenu& popup) {
  window_shadow(popup.window, 0);
  window_destroy(popup.window);
  menu_free(popup.menu);
}

}  // namespace

void reset_monitor_type_screen() { advanced_chosen = 0; }

void run_monitor_type_screen() {
  // For type 4 the start row is 2 + 4 - 1 = 5, which is screen row 10 in a window whose top is 5.
  const PopupMenu popup = open_popup(3, 5, 7, 77, 14, "MONITOR TYPE", monitor_type_items,
                                     static_cast<int16_t>(kListOffset + monitor_type - 1));
  // Cleared before the menu runs; a 1 left from an earlier visit would turn a plain ESC into a
  // choice of Advanced.
  advanced_chosen = 0;
  int16_t r = menu_run(popup.menu, popup.window, kMonitorTypeHeader, 0);

  // A row chosen directly wins even after a visit to Advanced, because r is tested before
  // advanced_chosen.
  if (r >= 0) {
    type_index = r;
    monitor_type = static_cast<MonitorType>(r + 1);
  } else if (advanced_chosen == 1) {
    type_index = kAdvancedIndex;
    monitor_type = kAdvancedIndex + 1;
  } else {
    // ESC without Advanced takes the type the controller holds in the high nibble of the register:
    // a nibble of 4 gives index 3, and the write below puts 4 back.
    type_index = static_cast<int16_t>((gc_read(kGcConfig) >> 4) - 1);
  }
  write_monitor_type(static_cast<MonitorType>(type_index + 1));  // opens the access itself

  close_popup(popup);
  // Reading the configuration back after the write makes advanced_refresh match the controller, so
  // a preset also replaces choices made under Advanced.
  write_refresh_config(type_index);
  read_refresh_config(false);
}

// Runs inside the type list's menu_run, so the list stays open beneath the warning and the
// submenus. The warning's yellow on red is set back to white on green before the next window
// opens.
void advanced_action(int16_t, Menu*) {
  sound_bell();
  Window* warning = window_create(7, 17, 17, 73, 22, 2, 0x0F00, nullptr, 4, 2, 0x4000);
  platform::con_text_color(14);
  platform::con_text_background(4);
  window_open(warning);
  print_escaped(kAdvancedWarning);
  wait_any_key();
  window_close(warning);
  window_destroy(warning);
  platform::con_text_color(15);
  platform::con_text_background(2);
  // Set by the visit itself, so leaving with ESC and no refresh changed still selects type 7.
  advanced_chosen = 1;

  const PopupMenu popup = open_popup(18, 18, 18, 35, 22, nullptr, resolution_items, 0);
  menu_run(popup.menu, popup.window, nullptr, 0);  // every row has an action: only ESC returns
  close_popup(popup);
}

void refresh_action(int16_t index, Menu*) {
  int16_t* field = refresh_field(index);
  // Also keeps an index above 3 away from refresh_items, which has four entries.
  if (!field) return;
  // The field's value is the start row: x2 = 2 opens the 800x600 table on "3. 72Hz". No offset is
  // added because top and list_top are both 18.
  const PopupMenu popup = open_popup(45, 18, 18, 60, 22, nullptr, refresh_items[index], *field);
  int16_t r = menu_run(popup.menu, popup.window, nullptr, 0);
  close_popup(popup);
  // ESC keeps the old choice; otherwise the row index is the new field value.
  if (r != -1) *field = r;
}

}  // namespace vtu
