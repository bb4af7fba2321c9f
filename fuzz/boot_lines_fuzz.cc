// The lines of C:\AUTOEXEC.BAT as `vtu-pc boot` reads them, on arbitrary
// bytes. No line holds a line end or Ctrl-Z and the lines together hold no
// more bytes than the file; a line that runs the program hands on words
// that are not empty and hold no blank, tab or NUL; a line shown in a
// message holds printable ASCII only.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "host/cli/boot_lines.h"

namespace {

void fail(const char* what) {
  std::fprintf(stderr, "%s\n", what);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  size_t total = 0;
  for (const std::string& line : host::batch_lines(bytes)) {
    total += line.size();
    if (line.find_first_of("\r\n\x1A") != std::string::npos) fail("a line end inside a line");
    const host::BootLine b = host::parse_boot_line(line, "C:\\VTU\\VTU.EXE");
    if (!b.runs_program && !b.args.empty()) fail("arguments for a line that does not run");
    for (const std::string& word : b.args) {
      if (word.empty()) fail("an empty argument");
      if (word.find_first_of(std::string_view(" \t\0", 3)) != std::string::npos) fail("a separator inside an argument");
    }
    for (char c : host::printable_line(line)) {
      if (c < 0x20 || c > 0x7E) fail("a raw byte in a message");
    }
  }
  if (total > size) fail("more bytes in the lines than in the file");
  return 0;
}
