/*
 * Keeps an emulated machine on disk between runs: finds its directory, locks it, loads the machine
 * and saves it. Files are written to a temporary file that is synced, then linked or renamed into
 * place. Loading prepares the folders, reads and checks both files, applies the state to a powered
 * device and puts the video memory in last; saving captures the state and writes memory before
 * text. load_machine and save_machine take no lock themselves, so the caller holds a MachineLock
 * from before the one until after the other.
 */
#include "host/machine_dir.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

#include "emu/q5820.h"

namespace host {

namespace fs = std::filesystem;

const char* const default_autoexec =
    "@ECHO OFF\r\n"
    "PROMPT $P$G\r\n"
    "PATH C:\\DOS;C:\\VTU\r\n"
    "SET TEMP=C:\\TEMP\r\n";

namespace {

// Reads errno as it stands, so it must run before any call that could change it.
std::string errno_text() { return std::strerror(errno); }

// write() may take only part of the bytes, so the loop drops what was taken and goes on. A return
// of 0 counts as failure, or the loop could spin forever.
bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

bool read_file(const fs::path& path, std::string* bytes, std::string* error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    *error = path.string() + ": cannot read it";
    return false;
  }
  std::ostringstream s;
  s << in.rdbuf();
  // For an empty file the insertion sets the fail bit of `s`, not of `in`, so the result is true
  // with an empty string; the callers' own checks then refuse it.
  if (in.bad()) {
    *error = path.string() + ": read error";
    return false;
  }
  *bytes = std::move(s).str();
  return true;
}

}  // namespace

size_t installed_vram(uint8_t memory_code) { return emu::installed_vram_bytes(memory_code); }

fs::path resolve_machine_dir(std::string_view option, std::string* error) {
  if (!option.empty()) return fs::path(option);
  // A variable that is set but empty counts as not set, here and in the two lines below.
  if (const char* env = std::getenv("VTU_MACHINE"); env && *env) return fs::path(env);
  if (const char* xdg = std::getenv("XDG_STATE_HOME"); xdg && *xdg) return fs::path(xdg) / "vtu";
  if (const char* home = std::getenv("HOME"); home && *home)
    return fs::path(home) / ".local" / "state" / "vtu";
  *error = "no machine directory: give --machine=DIR or set VTU_MACHINE (HOME is not set)";
  return {};
}

namespace {

// Writes `bytes` to a new file beside `path` with a name of its own, so that
// runs writing the same file at once never share a temporary file. Returns
// its name, or "" with a message.
std::string write_temporary(const fs::path& path, std::string_view bytes, std::string* error) {
  std::string temp = path.string() + ".XXXXXX";
  // mkostemp writes the chosen name over the X's in `temp`, so from here on `temp` is the real
  // file name.
  int fd = ::mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) {
    *error = path.string() + ": cannot create a temporary file beside it (" + errno_text() + ")";
    return "";
  }
  // mkostemp makes the file with mode 0600, hence the fchmod. The fsync comes before the caller's
  // link or rename, so that the final name does not reach the disk ahead of the bytes.
  bool ok = ::fchmod(fd, 0644) == 0 && write_all(fd, bytes) && ::fsync(fd) == 0;
  std::string why = errno_text();
  if (::close(fd) != 0) ok = false;
  if (!ok) {
    ::unlink(temp.c_str());
    *error = temp + ": cannot write (" + why + ")";
    return "";
  }
  return temp;
}

void sync_folder(const fs::path& path) {
  std::string folder = path.parent_path().empty() ? "." : path.parent_path().string();
  int dfd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0) {
    ::fsync(dfd);
    ::close(dfd);
  }
}

// Creates `path` with `bytes` unless it exists; never replaces a file, so a
// run that prepares a new machine cannot undo what another run wrote.
bool create_file_once(const fs::path& path, std::string_view bytes, std::string* error) {
  const std::string temp = write_temporary(path, bytes, error);
  if (temp.empty()) return false;
  // link() fails with EEXIST when the name is taken, so test and creation are one step. Losing
  // that race counts as success below: the other run's file stays.
  const bool made = ::link(temp.c_str(), path.string().c_str()) == 0;
  // Saved now because the unlink may change errno.
  const int why = errno;
  ::unlink(temp.c_str());
  if (!made && why != EEXIST) {
    *error = path.string() + ": cannot create (" + std::strerror(why) + ")";
    return false;
  }
  sync_folder(path);
  return true;
}

}  // namespace

bool prepare_machine_dir(const MachineDir& dir, std::string* error) {
  std::error_code ec;
  fs::create_directories(dir.drive_c(), ec);
  if (ec || !fs::is_directory(dir.drive_c())) {
    *error = dir.drive_c().string() + ": cannot create the folder of drive C: (" +
             (ec ? ec.message() : "not a folder") + ")";
    return false;
  }
  fs::create_directories(dir.drive_c() / "TEMP", ec);
  const fs::path autoexec = dir.drive_c() / "AUTOEXEC.BAT";
  // This check only saves writing a temporary file each run; create_file_once settles the case
  // where another run creates the file in between.
  if (!fs::exists(autoexec, ec)) {
    std::string why;
    if (!create_file_once(autoexec, default_autoexec, &why)) {
      *error = why;
      return false;
    }
  }
  return true;
}

MachineLock::~MachineLock() { release(); }

void MachineLock::release() {
  if (fd_ >= 0) {
    ::flock(fd_, LOCK_UN);
    ::close(fd_);
    fd_ = -1;
  }
}

bool MachineLock::acquire(const MachineDir& dir, int timeout_ms, std::string* error) {
  // A second acquire on the same object must let go first: flock belongs to the open file, so the
  // old descriptor would block the new one. The directory must exist by now, as O_CREAT makes only
  // the file.
  release();
  in_use_elsewhere_ = false;
  const std::string path = dir.lock_file().string();
  // With O_CLOEXEC a program started by this run does not inherit the descriptor and keep the lock
  // alive.
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) {
    *error = path + ": cannot open the lock file (" + errno_text() + ")";
    return false;
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
      fd_ = fd;
      return true;
    }
    if (errno != EWOULDBLOCK && errno != EINTR) {
      *error = path + ": cannot lock (" + errno_text() + ")";
      ::close(fd);
      return false;
    }
    // Checked after the attempt, so a timeout of 0 still tries once. At 20 ms a turn, 5000 ms
    // gives about 250 tries.
    if (std::chrono::steady_clock::now() >= deadline) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ::close(fd);
  in_use_elsewhere_ = true;
  *error = "the machine " + dir.root.string() + " is in use by another run (waited " +
           std::to_string(timeout_ms / 1000.0).substr(0, 3) + " s for " + path + ")";
  return false;
}

bool write_file_atomically(const fs::path& path, std::string_view bytes, std::string* error) {
  const std::string target = path.string();
  const std::string temp = write_temporary(path, bytes, error);
  if (temp.empty()) return false;
  if (::rename(temp.c_str(), target.c_str()) != 0) {
    const std::string why = errno_text();
    ::unlink(temp.c_str());
    *error = target + ": cannot replace (" + why + ")";
    return false;
  }
  sync_folder(path);  // the rename itself reaches the disk with the folder
  return true;
}

bool read_machine_files(const MachineDir& dir, MachineState* state, std::vector<uint8_t>* vram,
                        std::string* error) {
  std::string text;
  // The text comes first because its memory strap decides how long vram.bin must be: memory=1 asks
  // for 512 KB, 524288 bytes. When only the video memory fails, *state has already been filled in.
  if (!read_file(dir.state_file(), &text, error)) return false;
  std::string why;
  if (!parse_machine_state(text, state, &why)) {
    *error = dir.state_file().string() + ": " + why;
    return false;
  }
  std::string bytes;
  if (!read_file(dir.vram_file(), &bytes, error)) return false;
  const size_t expected = installed_vram(state->straps.memory);
  if (bytes.size() != expected) {
    *error = dir.vram_file().string() + ": " + std::to_string(bytes.size()) + " bytes, expected " +
             std::to_string(expected) + " for memory=" + std::to_string(state->straps.memory);
    return false;
  }
  vram->assign(bytes.begin(), bytes.end());
  return true;
}

bool write_machine_files(const MachineDir& dir, const MachineState& state,
                         const std::vector<uint8_t>& vram, std::string* error) {
  std::string_view bytes(reinterpret_cast<const char*>(vram.data()), vram.size());
  // If the video memory cannot be written, && stops here and the state file stays as it was.
  return write_file_atomically(dir.vram_file(), bytes, error) &&
         write_file_atomically(dir.state_file(), format_machine_state(state), error);
}

std::unique_ptr<emu::Machine> load_machine(const MachineDir& dir, emu::MachineConfig config,
                                           bool* fresh, std::string* error) {
  if (!prepare_machine_dir(dir, error)) return nullptr;
  config.drive_c = dir.drive_c();
  std::error_code ec;
  if (!fs::exists(dir.state_file(), ec)) {
    *fresh = true;
    auto machine = std::make_unique<emu::Machine>(config);
    machine->power_on();
    return machine;
  }
  *fresh = false;
  MachineState state;
  std::vector<uint8_t> vram;
  if (!read_machine_files(dir, &state, &vram, error)) return nullptr;
  // The saved straps replace those of the caller's config; only a fresh machine is built with the
  // caller's.
  config.straps = state.straps;
  auto machine = std::make_unique<emu::Machine>(config);
  // The device alone is powered so that its straps and memory size are in
  // place; everything it holds is then replaced by what the last run left.
  machine->vga().power_on(state.straps);
  apply_machine_state(state, *machine);
  std::vector<uint8_t>& memory = machine->vga().vram();
  if (memory.size() != vram.size()) {
    *error = dir.vram_file().string() + ": the controller has " + std::to_string(memory.size()) +
             " bytes of video memory, the file " + std::to_string(vram.size());
    return nullptr;
  }
  // Done after the registers are applied, so whatever those writes did to the memory is replaced.
  // The size check above keeps the controller's memory at its installed length.
  memory = std::move(vram);
  return machine;
}

bool save_machine(const MachineDir& dir, emu::Machine& machine, std::string* error) {
  return write_machine_files(dir, capture_machine_state(machine), machine.vga().vram(), error);
}

}  // namespace host
