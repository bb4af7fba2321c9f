// The name of a display mode as the host writes it everywhere: in pictures
// and their file names, the status line and the reports.
#pragma once
#include <cstdint>
#include <string>

namespace host {

/// "03h", "105h": the mode number in upper-case hexadecimal, at least two
/// digits, and "h".
std::string mode_name(uint16_t mode);

}  // namespace host
