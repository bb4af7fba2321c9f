// The AUTOEXEC.BAT update on arbitrary files and program paths. Input: one
// byte for the type index, the program path up to the first new line, then
// the file. Afterwards C:\AUTOEXEC.BAT reads (in DOS text mode) as exactly one
// program line followed by every line that is not the program's own, in
// order and byte for byte; the backup holds the old file byte for byte; no
// temporary file is left.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "base/text.h"
#include "emu/machine.h"
#include "emu/trace.h"
#include "harness/testing/test_pc.h"
#include "persist/autoexec.h"
#include "text_mode.h"

namespace {

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::string line;
  for (char c : text) {
    line += c;
    if (c == '\n') {
      lines.push_back(line);
      line.clear();
    }
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}

bool is_program_line(const std::string& line, const std::string& path) {
  const bool prefix = !path.empty() && base::starts_with_ignoring_case(line, path);
  return prefix || line.find("VTU.EXE") != std::string::npos || line.find("vtu.exe") != std::string::npos;
}

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "%s\n", what);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static harness::TestPc* pc = new harness::TestPc();
  if (size == 0) return 0;
  int16_t type_index = static_cast<int16_t>(data[0] % 8);
  std::string rest(reinterpret_cast<const char*>(data + 1), size - 1);
  size_t cut = rest.find('\n');
  std::string path = cut == std::string::npos ? rest : rest.substr(0, cut);
  std::string file = cut == std::string::npos ? "" : rest.substr(cut + 1);
  if (path.size() > 70) path.resize(70);
  for (char& c : path) {
    // DOS reports a path of printable characters only (and no NUL in it).
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '_';
  }

  std::error_code ec;
  for (const char* name : {"AUTOEXEC.VTU", "AUTOEXEC.TMP", "AUTOEXEC.NEW"}) {
    std::filesystem::remove(pc->drive_c() / name, ec);
  }
  pc->write_c("AUTOEXEC.BAT", file);

  pc->machine().trace().clear();  // only this input's operations
  std::string out;
  pc->machine().on_stdout = [&out](std::string_view s) { out.append(s); };
  emu::bind(&pc->machine());
  vtu::update_autoexec(type_index, path.c_str());
  emu::bind(nullptr);
  pc->machine().on_stdout = nullptr;

  if (!out.empty()) {
    std::fprintf(stderr, "output: %s\n", out.c_str());
    for (const auto& line : pc->trace()) std::fprintf(stderr, "  %s\n", line.c_str());
    fail("the update reported a failure on a healthy drive");
  }
  std::string expected = path + " M" + std::to_string(type_index == 7 ? 1 : type_index + 1);
  if (type_index == 6) expected += ",0,0,0,0";
  expected += "\n";
  for (const auto& line : lines_of(fuzzing::text_mode(file))) {
    if (!is_program_line(line, path)) expected += line;
  }
  if (fuzzing::text_mode(pc->read_c("AUTOEXEC.BAT")) != expected)
    fail("AUTOEXEC.BAT is not the program line and the kept lines");
  if (pc->read_c("AUTOEXEC.VTU") != file) fail("the backup is not the old file byte for byte");
  for (const char* name : {"AUTOEXEC.TMP", "AUTOEXEC.NEW"}) {
    if (std::filesystem::exists(pc->drive_c() / name)) fail("a temporary file was left on C:");
  }
  return 0;
}
