#include "host/machine/machine_dir.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sysexits.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>
#include <utility>

#include "emu/q5820.h"
#include "host/core/quote.h"
#include "host/machine/commit.h"
#include "host/machine/holder.h"

namespace host {

namespace fs = std::filesystem;

const char* const kDefaultAutoexec =
    "@ECHO OFF\r\n"
    "PROMPT $P$G\r\n"
    "PATH C:\\DOS;C:\\VTU\r\n"
    "SET TEMP=C:\\TEMP\r\n";

namespace {

std::string errno_text() { return std::strerror(errno); }

}  // namespace

size_t installed_vram(uint8_t memory_code) { return emu::installed_vram_bytes(memory_code); }

fs::path resolve_machine_dir(std::string_view option, std::string* error) {
  if (!option.empty()) return fs::path(option);
  if (const char* env = std::getenv("VTU_MACHINE"); env && *env) return fs::path(env);
  if (const char* xdg = std::getenv("XDG_STATE_HOME"); xdg && *xdg) return fs::path(xdg) / "vtu";
  if (const char* home = std::getenv("HOME"); home && *home) return fs::path(home) / ".local" / "state" / "vtu";
  *error = "no machine directory: give --machine=DIR or set VTU_MACHINE (HOME is not set)";
  return {};
}

namespace {

// Writes `bytes` to a new file beside `path` with a name of its own, so that
// runs writing the same file at once never share a temporary file. Returns
// its descriptor, which holds a lock on it until closed (so no run takes it
// for a leftover), or -1 with a message and *status.
int write_temporary(const fs::path& path, std::string_view bytes, std::string* temp, std::string* error, int* status) {
  int fd = create_unique(path.string(), temp);
  if (fd < 0) {
    *error = shown_text(path.string()) + ": cannot create a temporary file beside it (" + errno_text() + ")";
    *status = EX_CANTCREAT;
    return -1;
  }
  lock_exclusive_now(fd);
  file_operation("write");
  int e = write_fully(fd, bytes.data(), bytes.size()) ? 0 : errno;
  if (e == 0) {
    file_operation("fsync");
    if (::fsync(fd) != 0) e = errno;
  }
  if (e != 0) {
    ::unlink(temp->c_str());
    ::close(fd);
    *error = shown_text(*temp) + ": cannot write (" + std::strerror(e) + ")";
    *status = EX_IOERR;
    return -1;
  }
  return fd;
}

// Creates `path` with `bytes` unless it exists; never replaces a file, so a
// run that prepares a new machine cannot undo what another run wrote.
bool create_file_once(const fs::path& path, std::string_view bytes, std::string* error, int* status) {
  // A run that holds the lock may clear the temporary file in the instant
  // before this one locks it: then it is written again.
  for (int attempt = 0;; ++attempt) {
    std::string temp;
    const int fd = write_temporary(path, bytes, &temp, error, status);
    if (fd < 0) return false;
    file_operation("link");
    const bool made = ::link(temp.c_str(), path.string().c_str()) == 0;
    const int why = errno;
    file_operation("unlink");
    ::unlink(temp.c_str());
    ::close(fd);
    if (!made && why == ENOENT && attempt < 3) continue;
    if (!made && why != EEXIST) {
      *error = shown_text(path.string()) + ": cannot create (" + std::strerror(why) + ")";
      *status = why == ENOSPC || why == EDQUOT || why == EIO ? EX_IOERR : EX_CANTCREAT;
      return false;
    }
    sync_folder(path.parent_path().string());
    return true;
  }
}

// Makes `path` a directory where it is none yet; the error names the cause.
bool make_folder(const fs::path& path, const std::string& what, std::string* error, int* status) {
  struct stat st;
  *status = EX_DATAERR;
  if (::stat(path.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return true;
    *error = what + " is not a directory";
    return false;
  }
  if (errno != ENOENT) {
    *error = "cannot enter " + what + ": " + errno_text();
    return false;
  }
  std::error_code ec;
  fs::create_directories(path, ec);
  std::error_code again;
  if (ec && !fs::is_directory(path, again)) {
    *error = "cannot create " + what + ": " + ec.message();
    if (ec.value() == ENOSPC || ec.value() == EDQUOT || ec.value() == EIO) *status = EX_CANTCREAT;
    return false;
  }
  return true;
}

// A directory that a reader can read: it exists (else there is no machine
// yet: false with no error) and may be entered.
bool readable_folder(const fs::path& path, std::string* error) {
  struct stat st;
  const std::string what = shown_text(path.string());
  if (::stat(path.c_str(), &st) != 0) {
    if (errno != ENOENT) *error = "cannot enter " + what + ": " + errno_text();
    return false;
  }
  if (!S_ISDIR(st.st_mode)) {
    *error = what + " is not a directory";
    return false;
  }
  if (::access(path.c_str(), X_OK) != 0) {
    *error = "cannot enter " + what + ": " + errno_text();
    return false;
  }
  return true;
}

}  // namespace

bool prepare_machine_dir(const MachineDir& dir, std::string* error, int* status) {
  int ignored = 0;
  if (!status) status = &ignored;
  *status = EX_DATAERR;
  const std::string root = shown_text(dir.root.string());
  if (!make_folder(dir.root, root, error, status)) return false;
  *status = EX_DATAERR;
  if (::access(dir.root.c_str(), X_OK) != 0) {
    *error = "cannot enter " + root + ": " + errno_text();
    return false;
  }
  if (::access(dir.root.c_str(), W_OK) != 0) {
    *error = "cannot write in " + root + ": " + errno_text();
    return false;
  }
  if (!make_folder(dir.drive_c(), shown_text(dir.drive_c().string()) + " (drive C:)", error, status)) return false;
  std::error_code ec;
  fs::create_directories(dir.drive_c() / "TEMP", ec);
  // The default AUTOEXEC.BAT belongs to a new machine only: one whose owner
  // deleted it keeps having none.
  struct stat st;
  if (::lstat(dir.state_file().c_str(), &st) == 0 || errno != ENOENT) return true;
  const fs::path autoexec = dir.drive_c() / "AUTOEXEC.BAT";
  if (::lstat(autoexec.c_str(), &st) != 0 && errno == ENOENT) {
    std::string why;
    if (!create_file_once(autoexec, kDefaultAutoexec, &why, status)) {
      *error = why;
      return false;
    }
  }
  return true;
}

MachineLock::~MachineLock() { release(); }

void MachineLock::release() {
  if (fd_ >= 0) {
    if (!holder_.empty()) {
      file_operation("unlink");
      ::unlink(holder_.c_str());
    }
    ::flock(fd_, LOCK_UN);
    ::close(fd_);  // the record's lock goes with the descriptor
    fd_ = -1;
    holder_.clear();
  }
}

// With the flock taken: the lock that readers can ask about without taking
// anything, the record of this run, and what runs that died left behind.
bool MachineLock::take(const MachineDir& dir, int fd, const std::string& command) {
  struct flock whole {};
  whole.l_type = F_WRLCK;
  whole.l_whence = SEEK_SET;
  ::fcntl(fd, F_OFD_SETLK, &whole);
  fd_ = fd;
  timed_out_ = false;
  clear_leftovers(dir);
  std::string error;
  holder_ = dir.holder_file();
  if (!write_file_atomically(holder_, holder_record(command), &error, false)) holder_.clear();
  return true;
}

bool MachineLock::try_acquire(const MachineDir& dir, const std::string& command) {
  release();
  int fd = ::open(dir.lock_file().c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) return false;
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);
    return false;
  }
  return take(dir, fd, command);
}

bool MachineLock::acquire(const MachineDir& dir, int timeout_ms, std::string* error, const std::string& command,
                          const std::function<void(const std::string&)>& waiting) {
  release();
  timed_out_ = false;
  const std::string path = dir.lock_file().string();
  file_operation("open");
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) {
    *error = shown_text(path) + ": cannot open the lock file (" + errno_text() + ")";
    return false;
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  std::string holder;
  for (;;) {
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return take(dir, fd, command);
    if (errno != EWOULDBLOCK && errno != EINTR) {
      *error = shown_text(path) + ": cannot lock (" + errno_text() + ")";
      ::close(fd);
      return false;
    }
    if (holder.empty()) {
      std::optional<Holder> h = machine_holder(dir);
      holder = h ? h->describe() : "another run";
      if (waiting) waiting(holder);
    }
    if (std::chrono::steady_clock::now() >= deadline) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ::close(fd);
  timed_out_ = true;
  char waited[32];
  std::snprintf(waited, sizeof waited, "%g", timeout_ms / 1000.0);
  *error = "the machine " + shown_text(dir.root.string()) + " is in use by " + holder + " (waited " + waited + " s)";
  return false;
}

bool write_file_atomically(const fs::path& path, std::string_view bytes, std::string* error, bool durable,
                           int* status) {
  const std::string target = path.string();
  std::string temp;
  int ignored = 0;
  if (!status) status = &ignored;
  if (durable) {
    const int fd = write_temporary(path, bytes, &temp, error, status);
    if (fd < 0) return false;
    ::close(fd);
  } else {
    int fd = create_unique(target, &temp);
    if (fd < 0) {
      *error = shown_text(target) + ": cannot create a temporary file beside it (" + errno_text() + ")";
      *status = EX_CANTCREAT;
      return false;
    }
    file_operation("write");
    const int e = write_fully(fd, bytes.data(), bytes.size()) ? 0 : errno;
    ::close(fd);
    if (e != 0) {
      ::unlink(temp.c_str());
      *error = shown_text(temp) + ": cannot write (" + std::strerror(e) + ")";
      *status = EX_IOERR;
      return false;
    }
  }
  file_operation("rename");
  if (::rename(temp.c_str(), target.c_str()) != 0) {
    const std::string why = errno_text();
    ::unlink(temp.c_str());
    *error = shown_text(target) + ": cannot replace (" + why + ")";
    *status = EX_CANTCREAT;
    return false;
  }
  if (durable) sync_folder(path.parent_path().string());  // the rename itself reaches the disk
  return true;
}

bool read_machine_files(const MachineDir& dir, MachineState* state, std::vector<uint8_t>* vram, std::string* error) {
  std::string text;
  const ReadResult r = read_commit(
      dir, state, &text,
      [vram](const MachineState& s) {
        vram->resize(installed_vram(s.straps.memory));
        return vram;
      },
      error);
  if (r == ReadResult::kNone)
    *error = shown_text(dir.state_file().string()) + ": cannot read it: " + std::strerror(ENOENT);
  return r == ReadResult::kOk;
}

bool write_machine_files(const MachineDir& dir, const MachineState& state, const std::vector<uint8_t>& vram,
                         std::string* error, int* status) {
  // What is there now: its video memory file goes once the new one is in.
  MachineState now;
  std::string text, ignored;
  Committer committer(dir);
  std::vector<uint8_t> none;
  if (read_commit(
          dir, &now, &text, [&none](const MachineState&) { return &none; }, &ignored) != ReadResult::kNone)
    committer.start_from(&now, nullptr);
  if (committer.commit(state, vram, true, error)) return true;
  if (status) *status = committer.failure_status();
  return false;
}

std::unique_ptr<emu::Machine> load_machine(const MachineDir& dir, emu::MachineConfig config, bool* fresh,
                                           std::string* error, Committer* committer, Access access, int* status) {
  int ignored = 0;
  if (!status) status = &ignored;
  *status = EX_DATAERR;
  config.drive_c = dir.drive_c();
  bool exists = true;
  if (access == Access::kWrite) {
    if (!prepare_machine_dir(dir, error, status)) return nullptr;
  } else {
    error->clear();
    exists = readable_folder(dir.root, error);
    if (!exists && !error->empty()) return nullptr;
  }
  *status = EX_DATAERR;
  MachineState state;
  std::string text;
  std::unique_ptr<emu::Machine> machine;
  // The machine is built once the straps are known; the video memory is
  // read straight into the device, which power-on has sized for them.
  const ReadResult r = !exists ? ReadResult::kNone
                               : read_commit(
                                     dir, &state, &text,
                                     [&](const MachineState& s) {
                                       config.straps = s.straps;
                                       machine = std::make_unique<emu::Machine>(config);
                                       machine->vga().power_on(s.straps);
                                       return &machine->vga().vram();
                                     },
                                     error);
  if (r == ReadResult::kError) {
    *error += " (the files of its last state are kept as they are: " + state_files_text(dir) + ")";
    return nullptr;
  }
  if (r == ReadResult::kNone) {
    *fresh = true;
    machine = std::make_unique<emu::Machine>(config);
    machine->power_on();
    if (committer) committer->start_from(nullptr, nullptr);
    return machine;
  }
  *fresh = false;
  // The device alone was powered so that its straps and memory size are in
  // place; everything it holds is now replaced by what the last run left.
  apply_machine_state(state, *machine);
  // What was just loaded is what the file holds: the commits count the
  // pages written from here on.
  emu::Q5820& vga = machine->vga();
  if (committer) committer->start_from(&state, &std::as_const(vga).vram());
  vga.take_written_pages();
  return machine;
}

fs::path current_vram_file(const MachineDir& dir) {
  MachineState state;
  std::string text, error;
  std::vector<uint8_t> none;
  if (read_commit(
          dir, &state, &text, [&none](const MachineState&) { return &none; }, &error) == ReadResult::kNone ||
      state.vram_file.empty())
    return dir.vram_file();
  return dir.root / state.vram_file;
}

bool save_machine(const MachineDir& dir, emu::Machine& machine, std::string* error) {
  return write_machine_files(dir, capture_machine_state(machine), std::as_const(machine.vga()).vram(), error);
}

}  // namespace host
