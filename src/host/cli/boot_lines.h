// The lines of C:\AUTOEXEC.BAT as `vtu-pc boot` reads them: which of them
// start the program, and with which arguments. Pure: no I/O.
#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace host {

/// The lines of a batch file: CR LF, a lone CR and a lone LF each end a line,
/// Ctrl-Z (1Ah) ends the file, and a last line without a line end counts.
/// Every other byte, NUL included, stays in its line.
std::vector<std::string> batch_lines(std::string_view bytes);

struct BootLine {
  bool runs_program = false;      // the line's command is the program
  std::vector<std::string> args;  // the words after the command
};

/// Whether `line` starts the program installed at `program` (its path as DOS
/// reports it, e.g. C:\VTU\VTU.EXE): its first word, after leading blanks
/// and tabs and an optional "@", is that path, or a command VTU or VTU.EXE
/// with or without a drive and folder; letters compare without regard to
/// case. The rest of the line splits into words on blanks and tabs, and no
/// other byte is special: "&", "|", ">", "<", ";" and quotes are argument
/// bytes. A line holding a NUL byte never runs.
BootLine parse_boot_line(std::string_view line, std::string_view program);

/// `line` for a message: printable ASCII as it is, every other byte as \xNN.
std::string printable_line(std::string_view line);

}  // namespace host
