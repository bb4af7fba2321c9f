// The program's main routine and the interactive mode.
#pragma once
#include <cstdint>

#include "common/exit_status.h"

namespace vtu {

/// The two banner lines, each ending "\n\r".
extern const char* const kBannerText;
/// The text printed for a help word (no line end after its last line).
extern const char* const kUsageText;

/// The program: argv[0] is the program's own path as DOS reports it, argv[1..]
/// the arguments. Resets every program-wide value first. Returns the exit status.
int program_main(int argc, char** argv);

/// The double-byte environment probe: 0, 1, 3 or 5 (code page 932).
uint16_t detect_dbcs_environment();

/// The mode that `word` alone on the command line sets ("mode12" sets 12h,
/// any case), or -1 when it is no ModeXXX word.
int mode_word_value(const char* word);
/// True when `word` is one the program's command line knows: an option (Mn,
/// M7 with or without its list, ModeXXX, /na, a help word), a keyword or
/// pause.
bool is_program_word(const char* word);

/// The interactive mode; `ask` is true when the AUTOEXEC question is asked at the end.
void run_main_menu(bool ask, char** argv);

}  // namespace vtu
