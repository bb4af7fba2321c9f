/*
 * Shows a character table screen for a display that is already in the matching mode; nothing here
 * sets the mode. Each numbered entry point passes a fixed index to show_char_screen, which takes
 * that row of kScreens, writes the label, draws the table, adds a prompt where the label has none
 * and blocks on a key. The index is a plain position in kScreens, so rows and entry points must
 * change together. The screen for modes that cannot show characters stands apart and uses no row.
 */
#include "patterns/char_tests.h"

#include "patterns/primitives.h"
#include "platform/console.h"
#include "platform/dos.h"

namespace vtu {

namespace {

// Written after the table on 40-column screens; the wider screens carry their
// prompt in the label.
constexpr const char* kTablePrompt = "\n\n\n    Press any key to continue...";

// One row of kScreens. A label either carries its own prompt or ends in a tab and has prompt set,
// so the user is asked for a key exactly once.
struct CharScreen {
  const char* label;
  int16_t row, column;  // where draw_character_set starts
  bool prompt;          // kTablePrompt after the table
};

// clang-format off
constexpr CharScreen kScreens[] = {
  // label                                                                                row  col  prompt
  {"\n     Mode 0h  Text 16 colors\n\n\n\t",                                               4, 10, true },
  {"\n     Mode 01h  Text 16 colors\n\n\n\t",                                              4, 10, true },
  {"\n       Mode 02h  Text 16 colors     Press any key to continue ...",                  4, 25, false},
  {"\n       Mode 03h  Text 16 colors     Press any key to continue ...",                  4, 25, false},
  {"\n     Mode 04h Graphic 16 colors\n\n\n\t",                                            4, 10, true },
  {"\n     Mode 05h Graphic 4 colors\n\n\n\t",                                             4, 10, true },
  {"\n       Mode 06h Graphic 2(B&W) colors     Press any key to continue ...",            4, 28, false},
  {"\n       Mode 07h  Text 2(B&W) colors     Press any key to continue ...",             4, 28, false},
  {"\n     Mode 0dh Graphic 16 colors\n\n\n\t",                                            4, 10, true },
  {"\n       Mode 0eh Graphic 16 colors     Press any key to continue ...",                4, 28, false},
  {"\n       Mode 0fh Graphic 2(B&W) colors     Press any key to continue ...",            4, 28, false},
  {"\n       Mode 10h Graphic 16 colors     Press any key to continue ...",                4, 28, false},
  {"\n       Mode 11h Graphic 2(B&W) colors     Press any key to continue ...",            4, 28, false},
  {"\n       Mode 12h  Graphic 16 colors     Press any key to continue ...",               4, 28, false},
  {"\n     Mode 13h Graphic 256 colors\n\n\n\t",                                           4, 10, true },
  {"\n\t\t\t       Mode 50h  Text 16 colors     Press any key to continue ...",            4, 50, false},
  {"\n\t\t\t       Mode 51h  Text 16 colors     Press any key to continue ...",            4, 50, false},
  {"\n\t\t\t       Mode 52h  Text 16 colors     Press any key to continue ...",           10, 50, false},
};
// clang-format on

void show_char_screen(int index) {
  // There is no range check: index must be 0 to 17.
  const CharScreen& s = kScreens[index];
  platform::std_write(s.label);
  draw_character_set(s.row, s.column);
  // The table puts 17 codes on a line, so code 255 stands alone 15 rows below the start. From row
  // 4 that is row 19, and the three newlines carry the prompt to row 22.
  if (s.prompt) platform::std_write(kTablePrompt);
  // Waits whatever the run options say, so a timed run also stops here until a key arrives.
  platform::con_read_key();
}

}  // namespace

void char_test_00h() { show_char_screen(0); }
void char_test_01h() { show_char_screen(1); }
void char_test_02h() { show_char_screen(2); }
void char_test_03h() { show_char_screen(3); }
void char_test_04h() { show_char_screen(4); }
void char_test_05h() { show_char_screen(5); }
void char_test_06h() { show_char_screen(6); }
void char_test_07h() { show_char_screen(7); }
// Index and mode number part here: 08h to 0Ch have no rows, so 0Dh is row 8, 13h is row 14 and 50h
// follows as row 15.
void char_test_0dh() { show_char_screen(8); }
void char_test_0eh() { show_char_screen(9); }
void char_test_0fh() { show_char_screen(10); }
void char_test_10h() { show_char_screen(11); }
void char_test_11h() { show_char_screen(12); }
void char_test_12h() { show_char_screen(13); }
void char_test_13h() { show_char_screen(14); }
void char_test_50h() { show_char_screen(15); }
void char_test_51h() { show_char_screen(16); }
void char_test_52h() { show_char_screen(17); }

// Runs cls before writing, so the message does not land among what the screen showed earlier.
void char_test_unsupported() {
  platform::run_command("cls");
  platform::std_write("\n\n\t\t  This mode do not support character show\n");
  platform::std_write("\t\t\tPress any key to continue...\n");
  platform::con_read_key();
}

}  // namespace vtu
