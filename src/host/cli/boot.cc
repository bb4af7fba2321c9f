#include "host/cli/boot.h"

#include <sys/stat.h>
#include <sysexits.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <exception>
#include <string>

#include "base/files.h"
#include "emu/keyboard.h"
#include "harness/runner.h"
#include "host/cli/app.h"
#include "host/cli/boot_lines.h"
#include "host/core/fatal.h"
#include "host/core/program_output.h"
#include "host/core/quote.h"

namespace host {

namespace fs = std::filesystem;

namespace {

// Boot's own line on the stream of the program's output; a line the
// program left open is ended first.
void say(ProgramOutput& out, std::string_view label, std::string_view text) {
  out.end_line();
  out.write(std::string(label) + printable_line(text) + "\n");
}

// The hooks of the machine for the length of the boot.
struct Hooks {
  emu::Machine& m;
  Hooks(emu::Machine& machine, ProgramOutput& out, std::FILE* err) : m(machine) {
    m.on_stdout = [&m = m, &out](std::string_view text) {
      if (!m.full_screen()) out.write(text);
    };
    m.on_bell = [err]() { std::fputs("\a", err); };
    m.keyboard().clear();
    m.keyboard().set_source(nullptr);  // no keys: a run that waits for one ends
  }
  ~Hooks() {
    m.on_stdout = nullptr;
    m.on_bell = nullptr;
  }
};

enum class Autoexec { kRead, kMissing, kUnreadable };

// C:\AUTOEXEC.BAT as DOS would read it: only a name that does not exist
// at all is no file; a link loop, a link to nothing, one that leads out of
// drive C:, a folder or a file that cannot be read is one that cannot be
// read, with the cause in *why.
Autoexec read_autoexec(const fs::path& drive, std::string* bytes, std::string* why) {
  const fs::path file = drive / "AUTOEXEC.BAT";
  struct stat st;
  if (::lstat(file.c_str(), &st) != 0) {
    if (errno == ENOENT) return Autoexec::kMissing;
    *why = std::strerror(errno);
    return Autoexec::kUnreadable;
  }
  if (::stat(file.c_str(), &st) != 0) {
    *why = errno == ENOENT ? "it is a symbolic link to a file that does not exist" : std::strerror(errno);
    return Autoexec::kUnreadable;
  }
  // As DOS does, a link that leads out of drive C: is not followed.
  std::error_code ec;
  const fs::path real = fs::canonical(file, ec);
  const fs::path root = fs::canonical(drive, ec);
  const auto [end, unused] = std::mismatch(root.begin(), root.end(), real.begin(), real.end());
  (void)unused;
  if (real.empty() || root.empty() || end != root.end()) {
    *why = "it is a symbolic link that leads out of drive C:";
    return Autoexec::kUnreadable;
  }
  if (!S_ISREG(st.st_mode)) {
    *why = S_ISDIR(st.st_mode) ? "it is a directory" : "it is not a regular file";
    return Autoexec::kUnreadable;
  }
  if (!base::read_file(real, bytes)) {
    *why = std::strerror(errno ? errno : EIO);
    return Autoexec::kUnreadable;
  }
  return Autoexec::kRead;
}

}  // namespace

int boot_machine(const MachineDir& dir, emu::Machine& machine, bool verbose, bool dos_output, std::FILE* out,
                 std::FILE* err) {
  // A reader that goes away must not end the boot before the machine is saved.
  std::signal(SIGPIPE, SIG_IGN);
  machine.power_on();

  ProgramOutput o(out, ProgramOutput::translates(out, dos_output));
  const fs::path file = dir.drive_c() / "AUTOEXEC.BAT";
  std::string bytes, why;
  switch (read_autoexec(dir.drive_c(), &bytes, &why)) {
    case Autoexec::kMissing:
      if (verbose) o.write("no C:\\AUTOEXEC.BAT: nothing to run\n");
      return 0;
    case Autoexec::kUnreadable:
      std::fprintf(err, "vtu-pc: %s: cannot read it: %s\n", shown_text(file.string()).c_str(), why.c_str());
      return EX_NOINPUT;
    case Autoexec::kRead: break;
  }

  Hooks hooks(machine, o, err);
  int status = 0;
  const std::vector<std::string> lines = batch_lines(bytes);
  for (size_t n = 0; n < lines.size(); ++n) {
    const BootLine b = parse_boot_line(lines[n], machine.straps().program);
    if (!b.runs_program) {
      if (verbose) say(o, "skipped: ", lines[n]);
      continue;
    }
    if (verbose) say(o, "running: ", lines[n]);
    machine.clear_full_screen();
    int run_status;
    try {
      run_status = harness::run_program(machine, b.args);
    } catch (const std::exception& e) {
      o.end_line();
      std::fprintf(err, "vtu-pc: %s\n", failure_message(e).c_str());
      return EX_SOFTWARE;
    }
    if (run_status == harness::kExitKeysExhausted) {
      o.end_line();
      std::fprintf(err,
                   "vtu-pc: C:\\AUTOEXEC.BAT line %zu: the program waits for a key and boot "
                   "gives none; that run is ended\n",
                   n + 1);
      status = harness::kExitKeysExhausted;
    }
  }
  if (::isatty(::fileno(out)))
    o.end_line();
  else
    o.finish();
  return status;
}

}  // namespace host
