/*
 * Cuts the bytes of a batch file into lines, then decides for one line at a time whether it starts
 * the program and with which arguments. The line is split into words first, and its first word
 * alone settles the choice. No state is kept between calls, and the results own copies of their
 * text.
 */
#include "host/cli/boot_lines.h"

#include "host/core/byte_escape.h"

#include "base/text.h"

namespace host {

namespace {

using base::equal_ignoring_case;

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// The views point into `text`, so they must not outlive its bytes.
std::vector<std::string_view> words_of(std::string_view text) {
  std::vector<std::string_view> words;
  size_t at = 0;
  while (at < text.size()) {
    while (at < text.size() && is_blank(text[at])) ++at;
    size_t end = at;
    while (end < text.size() && !is_blank(text[end])) ++end;
    // After trailing blanks `end` equals `at`, and no empty word is added.
    if (end > at) words.push_back(text.substr(at, end - at));
    at = end;
  }
  return words;
}

bool names_program(std::string_view command, std::string_view program) {
  if (!program.empty() && equal_ignoring_case(command, program)) return true;
  // "C:VTU" leaves "VTU"; "C:\VTU\" leaves an empty name, which matches neither.
  size_t folder = command.find_last_of("\\:");
  std::string_view name = folder == std::string_view::npos ? command : command.substr(folder + 1);
  return equal_ignoring_case(name, "VTU") || equal_ignoring_case(name, "VTU.EXE");
}

}  // namespace

std::vector<std::string> batch_lines(std::string_view bytes) {
  if (size_t end = bytes.find('\x1A'); end != std::string_view::npos) bytes = bytes.substr(0, end);
  std::vector<std::string> lines;
  while (!bytes.empty()) {
    size_t end = bytes.find_first_of("\r\n");
    if (end == std::string_view::npos) {
      lines.emplace_back(bytes);
      break;
    }
    lines.emplace_back(bytes.substr(0, end));
    size_t next = end + 1;
    // CR LF counts once: "B\r\r\nC" gives "B", "" and "C".
    if (bytes[end] == '\r' && next < bytes.size() && bytes[next] == '\n') ++next;
    bytes.remove_prefix(next);
  }
  return lines;
}

BootLine parse_boot_line(std::string_view line, std::string_view program) {
  BootLine b;
  if (line.find('\0') != std::string_view::npos) return b;
  size_t at = 0;
  while (at < line.size() && is_blank(line[at])) ++at;
  if (at < line.size() && line[at] == '@') ++at;  // the echo of this line is off; it still runs
  std::vector<std::string_view> words = words_of(line.substr(at));
  // The empty test must come first, as a blank line or a lone "@" has no words[0].
  if (words.empty() || !names_program(words[0], program)) return b;
  b.runs_program = true;
  for (size_t i = 1; i < words.size(); ++i) b.args.emplace_back(words[i]);
  return b;
}

std::string printable_line(std::string_view line) {
  return escape_bytes(
      line, [](unsigned char u) { return u >= 0x20 && u <= 0x7E; }, "\\x");
}

}  // namespace host
