// The program's main routine and the interactive mode.
#pragma once
#include <cstdint>

namespace vtu {

// Exit statuses. DOS gave the original tool none; ours tell a script what
// happened.
constexpr int EXIT_OK = 0;
constexpr int EXIT_PARAMETER_ERROR = 2;     // "  Parameter error !!!" was printed
constexpr int EXIT_NO_CONTROLLER = 3;       // "Q5820 does not exist!!!" was printed
constexpr int EXIT_ALLOCATION_FAILED = 4;   // "Allocation Failed ..." ended the program
constexpr int EXIT_LOG_MISSING = 5;         // "open vtu.log error!!": the log keyword tested no mode

/// The two banner lines, each ending "\n\r".
extern const char* const banner_text;
/// The text printed for a help word (no line end after its last line).
extern const char* const usage_text;

/// The program: argv[0] is the program's own path as DOS reports it, argv[1..]
/// the arguments. Resets every program-wide value first. Returns the exit status.
int program_main(int argc, char** argv);

/// The double-byte environment probe: 0, 1, 3 or 5 (code page 932).
uint16_t detect_dbcs_environment();

/// The interactive mode; `ask` is true when the AUTOEXEC question is asked at the end.
void run_main_menu(bool ask, char** argv);

}  // namespace vtu
