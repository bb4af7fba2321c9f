// The screens as lines of text, for a terminal that TERM says has no screen
// control (dumb, or no TERM at all: an editor's shell, a serial line): each
// screen the program waits on is written as its text, under a line of what
// the monitor shows and what the program waits for, the highlighted menu
// row marked. Keys are typed as lines of the words --keys takes (DOWN
// ENTER ESC y), an empty line being ENTER; the terminal's own line editing
// stays on.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "emu/frame.h"
#include "host/screen/display.h"

namespace host::term {

/// The rows of a screen as plain lines in a gutter of two columns: a text
/// screen's characters ("> " before the highlighted menu row), a graphics
/// screen's words as read from its picture, a monitor's "Out of range".
/// Blanks at the ends of lines and empty lines at the end are left out.
std::vector<std::string> screen_lines(const emu::Frame& frame);

/// The line display on the terminal `device`, recording typed keys to
/// `record_file` (none when empty); nullptr with the reason in *why when the
/// device is no terminal or the record cannot be written. `term` is what
/// TERM says, for the first line ("TERM is dumb").
std::unique_ptr<Display> make_line_display(const std::string& device, const std::string& record_file,
                                           const std::string& term_said, std::string* why);

}  // namespace host::term
