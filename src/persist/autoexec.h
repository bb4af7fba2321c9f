// The rewrite of C:\AUTOEXEC.BAT with the program's own line first.
#pragma once
#include <cstdint>

namespace vtu {

/// Puts "<program path> M<type>" first in C:\AUTOEXEC.BAT, dropping the
/// program's older lines and keeping every other line.
void update_autoexec(int16_t type_index, const char* program_path);

}  // namespace vtu
