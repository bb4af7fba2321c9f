#include "host/machine/commit.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <chrono>
#include <random>
#include <thread>

#include "base/files.h"

namespace host {

namespace fs = std::filesystem;

void file_operation(const char* what) {
  static const long kill_at = [] {
    const char* v = std::getenv("VTU_TEST_KILL_AT");
    return v ? std::atol(v) : 0L;
  }();
  static long count = 0;
  if (kill_at > 0 && ++count == kill_at) {
    // Said on standard error first, so that a test can tell where it died.
    const char before[] = "killed before ";
    (void)!::write(2, before, sizeof before - 1);
    (void)!::write(2, what, std::strlen(what));
    (void)!::write(2, "\n", 1);
    ::raise(SIGKILL);
  }
}

bool write_fully(int fd, const void* bytes, size_t size) {
  if (base::write_all(fd, {static_cast<const char*>(bytes), size})) return true;
  if (errno == 0) errno = EIO;  // a write that took nothing
  return false;
}

int create_unique(const std::string& path, std::string* name) {
  static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  static std::mt19937_64 random{std::random_device{}() ^ static_cast<uint64_t>(::getpid())};
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string candidate = path + ".";
    for (int i = 0; i < 6; ++i) candidate += letters[random() % (sizeof letters - 1)];
    file_operation("open");
    int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) {
      *name = candidate;
      return fd;
    }
    if (errno != EEXIST) return -1;
  }
  errno = EEXIST;
  return -1;
}

void sync_folder(const std::string& folder) {
  int dfd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0) {
    file_operation("fsync");
    ::fsync(dfd);
    ::close(dfd);
  }
}

namespace {

std::string why(int e) { return std::strerror(e); }

const char* kind_of(mode_t mode) {
  if (S_ISDIR(mode)) return "a directory";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISCHR(mode)) return "a character device";
  if (S_ISBLK(mode)) return "a block device";
  if (S_ISSOCK(mode)) return "a socket";
  return "not a regular file";
}

enum class Opened { kOk, kMissing, kError };

// Opens a state file for reading. Only "does not exist" is `missing`; a
// dangling link, a link loop or anything but a regular file is an error, and
// no FIFO or device is ever opened.
Opened open_regular(const std::string& path, int* fd, std::string* error) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) {
    const int e = errno;
    struct stat link;
    if (e == ENOENT && ::lstat(path.c_str(), &link) == 0) {
      *error = path + ": cannot read it: it is a symbolic link to a file that does not exist";
      return Opened::kError;
    }
    if (e == ENOENT) return Opened::kMissing;
    *error = path + ": cannot read it: " + why(e);
    return Opened::kError;
  }
  if (!S_ISREG(st.st_mode)) {
    *error = path + ": cannot read it: it is " + kind_of(st.st_mode) + ", not a regular file";
    return Opened::kError;
  }
  int f = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (f < 0) {
    const int e = errno;
    if (e == ENOENT) return Opened::kMissing;
    *error = path + ": cannot read it: " + why(e);
    return Opened::kError;
  }
  if (::fstat(f, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(f);
    *error = path + ": cannot read it: it is " + kind_of(st.st_mode) + ", not a regular file";
    return Opened::kError;
  }
  *fd = f;
  return Opened::kOk;
}

bool read_into(int fd, char* at, size_t size, size_t* got) {
  *got = 0;
  while (*got < size) {
    ssize_t n = ::read(fd, at + *got, size - *got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) break;
    *got += static_cast<size_t>(n);
  }
  return true;
}

// The text of a small file (machine.txt).
Opened read_text(const std::string& path, std::string* text, std::string* error) {
  int fd = -1;
  Opened o = open_regular(path, &fd, error);
  if (o != Opened::kOk) return o;
  text->clear();
  char buf[65536];
  for (;;) {
    size_t got = 0;
    if (!read_into(fd, buf, sizeof buf, &got)) {
      *error = path + ": cannot read it: " + why(errno);
      ::close(fd);
      return Opened::kError;
    }
    text->append(buf, got);
    if (got < sizeof buf) break;
    if (text->size() > (size_t{16} << 20)) {
      *error = path + ": cannot read it: it is far larger than a state file";
      ::close(fd);
      return Opened::kError;
    }
  }
  ::close(fd);
  return Opened::kOk;
}

// The video memory file, read straight into `memory`, which has the size
// the state installs.
Opened read_memory(const std::string& path, const MachineState& state, std::vector<uint8_t>* memory,
                   std::string* error) {
  int fd = -1;
  Opened o = open_regular(path, &fd, error);
  if (o != Opened::kOk) return o;
  struct stat st;
  const size_t expected = installed_vram(state.straps.memory);
  if (::fstat(fd, &st) != 0 || static_cast<size_t>(st.st_size) != expected || memory->size() != expected) {
    *error = path + ": " + std::to_string(st.st_size) + " bytes, expected " + std::to_string(expected) +
             " for memory=" + std::to_string(state.straps.memory);
    ::close(fd);
    return Opened::kError;
  }
  size_t got = 0;
  const bool ok = read_into(fd, reinterpret_cast<char*>(memory->data()), expected, &got);
  const int e = errno;
  ::close(fd);
  if (!ok || got != expected) {
    *error = path + (ok ? ": cut short while reading it" : ": cannot read it: " + why(e));
    return Opened::kError;
  }
  return Opened::kOk;
}

std::string vram_name_of(const MachineState& s) { return s.vram_file.empty() ? "vram.bin" : s.vram_file; }

}  // namespace

ReadResult read_commit(const MachineDir& dir, MachineState* state, std::string* text,
                       const std::function<std::vector<uint8_t>*(const MachineState&)>& target,
                       std::string* error) {
  const std::string state_path = dir.state_file().string();
  std::string again;
  // A writer commits at the waits of the program, a few milliseconds apart
  // at the most: a reader that met a commit tries again after a pause of a
  // random length, so that it finds a quiet moment soon.
  std::minstd_rand pause(static_cast<unsigned>(::getpid()));
  for (int attempt = 0; attempt < 200; ++attempt) {
    if (attempt > 0)
      std::this_thread::sleep_for(std::chrono::microseconds(pause() % (200 + 50 * std::min(attempt, 40))));
    Opened o = read_text(state_path, text, error);
    if (o == Opened::kMissing) return ReadResult::kNone;
    if (o == Opened::kError) return ReadResult::kError;
    std::string problem;
    if (!parse_machine_state(*text, state, &problem)) {
      // A writer only ever renames whole files into place; a text that does
      // not parse is damaged unless it has just been replaced.
      if (read_text(state_path, &again, error) == Opened::kOk && again != *text) continue;
      *error = state_path + ": " + problem;
      return ReadResult::kError;
    }
    const std::string memory_path = (dir.root / vram_name_of(*state)).string();
    std::vector<uint8_t>* memory = target(*state);
    o = read_memory(memory_path, *state, memory, error);
    // The file it names is removed once a newer commit is in place: whatever
    // was read, it counts only when machine.txt is still the same.
    const Opened check = read_text(state_path, &again, &problem);
    if (check == Opened::kOk && again != *text) continue;
    if (o == Opened::kMissing) {
      *error = memory_path + ": cannot read it: " + why(ENOENT) + " (" + state_path + " names it)";
      return ReadResult::kError;
    }
    if (o == Opened::kError) return ReadResult::kError;
    return ReadResult::kOk;
  }
  *error = state_path + ": replaced again and again while being read; try once more";
  return ReadResult::kError;
}

void clear_leftovers(const MachineDir& dir) {
  MachineState state;
  std::string text, error;
  std::vector<uint8_t> scratch;
  // What machine.txt names stays; a damaged machine keeps all its files for
  // its owner to look at.
  std::string keep;
  std::string problem;
  switch (read_text(dir.state_file().string(), &text, &error)) {
    case Opened::kMissing:
      break;
    case Opened::kError:
      return;
    case Opened::kOk:
      if (!parse_machine_state(text, &state, &problem)) return;
      keep = vram_name_of(state);
      break;
  }
  DIR* d = ::opendir(dir.root.c_str());
  if (!d) return;
  auto temporary = [](std::string_view name, std::string_view base) {
    return name.size() == base.size() + 7 && name.starts_with(base) && name[base.size()] == '.';
  };
  std::vector<std::string> gone;
  while (dirent* entry = ::readdir(d)) {
    const std::string name = entry->d_name;
    if (name == keep) continue;
    if (temporary(name, "machine.txt") || temporary(name, "holder") || temporary(name, "vram.bin") ||
        is_vram_file_name(name) || (name == "vram.bin" && !keep.empty()))
      gone.push_back(name);
  }
  ::closedir(d);
  for (const std::string& name : gone) {
    file_operation("unlink");
    ::unlink((dir.root / name).c_str());
  }
}

}  // namespace host
