#include "persist/autoexec.h"

#include <cstring>
#include <string>
#include <vector>

#include "base/text.h"
#include "chip/monitor_type.h"
#include "platform/dos.h"

namespace vtu {

namespace {

const char* const kBatch = "c:\\autoexec.bat";
const char* const kBackup = "c:\\autoexec.vtu";
const char* const kKept = "c:\\autoexec.tmp";
const char* const kFresh = "c:\\autoexec.new";  // the new batch file until it is complete

const char* const kBackupError = "open autoexec.vtu error!";
const char* const kKeptError = "open autoexec.tmp error!";
const char* const kBatchError = "open autoexec.bat error!";

using Lines = std::vector<std::string>;

// Reads a whole text file as lines, each with its "\n" (the last one may have
// none). A line longer than the read buffer arrives in pieces; they are
// joined, and a NUL byte inside a line stays part of it. False when the file
// does not open or a read fails: a read that fails looks like the end of the
// file, and lines after it would be lost.
bool read_lines(const char* name, Lines* lines) {
  platform::FileHandle f = platform::file_open(name, "r");
  if (f == platform::kNoFile) return false;
  char buffer[256];
  std::string line;
  for (int n; (n = platform::file_read_chars(f, buffer, sizeof buffer)) >= 0;) {
    line.append(buffer, static_cast<size_t>(n));
    if (!line.empty() && line.back() == '\n') {
      lines->push_back(line);
      line.clear();
    }
  }
  if (!line.empty()) lines->push_back(line);
  bool whole = !platform::file_error(f);
  platform::file_close(f);  // nothing was written through it
  return whole;
}

// Writes the lines to a new file; false when anything fails, the close included.
bool write_lines(const char* name, const Lines& lines) {
  platform::FileHandle f = platform::file_open(name, "w");
  if (f == platform::kNoFile) return false;
  bool ok = true;
  for (const std::string& line : lines) {
    if (!platform::file_write_chars(f, line.data(), static_cast<int>(line.size()))) {
      ok = false;
      break;
    }
  }
  return platform::file_close(f) && ok;
}

bool starts_with_path(const std::string& line, const char* path) {
  if (*path == '\0') return false;  // an empty path matches no line
  return base::starts_with_ignoring_case(line, path);
}

bool is_program_line(const std::string& line, const char* path) {
  return starts_with_path(line, path) || line.find("VTU.EXE") != std::string::npos ||
         line.find("vtu.exe") != std::string::npos;
}

std::string program_line(int16_t type_index, const char* path) {
  std::string line = path;
  uint16_t index = static_cast<uint16_t>(type_index);
  if (index > 6) index = 0;
  line += " M" + std::to_string(index + 1);
  if (index == 6) {
    AdvancedRefresh r = advanced_refresh ? *advanced_refresh : AdvancedRefresh{};
    for (int16_t x : {r.x1, r.x2, r.x3, r.x4}) line += "," + std::to_string(x);
  }
  return line + "\n";
}

// Takes the user's lines from the backup. The backup is trusted only when
// the copy worked and it reads back exactly as AUTOEXEC.BAT itself does, so a
// failed copy or a read cut short cannot drop lines.
bool read_user_lines(Lines* lines) {
  if (platform::run_command("copy c:\\autoexec.bat c:\\autoexec.vtu>NUL") != 0) {
    platform::std_write(kBackupError);
    return false;
  }
  if (!read_lines(kBackup, lines)) {
    platform::std_write(kBackupError);
    return false;
  }
  Lines original;
  if (!read_lines(kBatch, &original)) {
    platform::std_write(kBatchError);
    return false;
  }
  if (original != *lines) {
    platform::std_write(kBackupError);
    return false;
  }
  return true;
}

}  // namespace

void update_autoexec(int16_t type_index, const char* program_path) {
  const char* path = program_path ? program_path : "";
  // Without an AUTOEXEC.BAT the new file holds just the program's line; an
  // older backup is left alone and not read.
  Lines old;
  if (platform::file_exists(kBatch) && !read_user_lines(&old)) return;

  Lines kept;
  for (const std::string& line : old) {
    if (!is_program_line(line, path)) kept.push_back(line);
  }

  // The kept lines go through the temporary file and must read back whole.
  Lines reread;
  if (!write_lines(kKept, kept) || !read_lines(kKept, &reread) || reread != kept) {
    platform::std_write(kKeptError);
    platform::file_delete(kKept);
    return;
  }

  // The new batch file is written under another name and put in place in one
  // step only when it is complete.
  Lines fresh;
  fresh.push_back(program_line(type_index, path));
  fresh.insert(fresh.end(), reread.begin(), reread.end());
  // Reading the complete file back also shows that reads work at all: a
  // read that fails from its first line looks like an empty file.
  Lines written;
  if (!write_lines(kFresh, fresh) || !read_lines(kFresh, &written) || written != fresh ||
      !platform::file_rename(kFresh, kBatch)) {
    platform::std_write(kBatchError);
    platform::file_delete(kFresh);
    platform::run_command("del c:\\autoexec.tmp>NUL");
    return;
  }
  platform::run_command("del c:\\autoexec.tmp>NUL");
}

}  // namespace vtu
