#include "host/machine/commit.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <random>
#include <thread>

#include "base/files.h"
#include "host/core/quote.h"

namespace host {

namespace fs = std::filesystem;

void file_operation(const char* what) {
  static const long kKillAt = [] {
    const char* v = std::getenv("VTU_TEST_KILL_AT");
    return v ? std::atol(v) : 0L;
  }();
  static long count = 0;
  if (kKillAt > 0 && ++count == kKillAt) {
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
  if (errno == 0) errno = ENOSPC;  // a write that took nothing: no room left
  return false;
}

int pwrite_fully(int fd, const void* bytes, size_t size, off_t offset) {
  const char* p = static_cast<const char*>(bytes);
  while (size > 0) {
    const ssize_t n = ::pwrite(fd, p, size, offset);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno ? errno : EIO;
    if (n == 0) return ENOSPC;  // a write that takes nothing: no room left
    p += n;
    size -= static_cast<size_t>(n);
    offset += n;
  }
  return 0;
}

int create_unique(const std::string& path, std::string* name) {
  static const char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  static std::mt19937_64 random{std::random_device{}() ^ static_cast<uint64_t>(::getpid())};
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string candidate = path + ".";
    for (int i = 0; i < 6; ++i) candidate += kLetters[random() % (sizeof kLetters - 1)];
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
      *error = shown_text(path) + ": cannot read it: it is a symbolic link to a file that does not exist";
      return Opened::kError;
    }
    if (e == ENOENT) return Opened::kMissing;
    *error = shown_text(path) + ": cannot read it: " + why(e);
    return Opened::kError;
  }
  if (!S_ISREG(st.st_mode)) {
    *error = shown_text(path) + ": cannot read it: it is " + kind_of(st.st_mode) + ", not a regular file";
    return Opened::kError;
  }
  int f = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (f < 0) {
    const int e = errno;
    if (e == ENOENT) return Opened::kMissing;
    *error = shown_text(path) + ": cannot read it: " + why(e);
    return Opened::kError;
  }
  if (::fstat(f, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(f);
    *error = shown_text(path) + ": cannot read it: it is " + kind_of(st.st_mode) + ", not a regular file";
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

// The text of a small file (machine.txt) open at `fd`.
Opened read_fd_text(int fd, const std::string& path, std::string* text, std::string* error) {
  text->clear();
  char buf[65536];
  for (;;) {
    size_t got = 0;
    if (!read_into(fd, buf, sizeof buf, &got)) {
      *error = shown_text(path) + ": cannot read it: " + why(errno);
      return Opened::kError;
    }
    text->append(buf, got);
    if (got < sizeof buf) break;
    if (text->size() > (size_t{16} << 20)) {
      *error = shown_text(path) + ": cannot read it: it is far larger than a state file";
      return Opened::kError;
    }
  }
  return Opened::kOk;
}

Opened read_text(const std::string& path, std::string* text, std::string* error) {
  int fd = -1;
  Opened o = open_regular(path, &fd, error);
  if (o != Opened::kOk) return o;
  o = read_fd_text(fd, path, text, error);
  ::close(fd);
  return o;
}

// The video memory file open at `fd`, read straight into `memory`, which has
// the size the state installs.
Opened read_memory(int fd, const std::string& path, const MachineState& state, std::vector<uint8_t>* memory,
                   std::string* error) {
  struct stat st;
  const size_t expected = installed_vram(state.straps.memory);
  if (::fstat(fd, &st) != 0 || static_cast<size_t>(st.st_size) != expected || memory->size() != expected) {
    *error = shown_text(path) + ": " + std::to_string(st.st_size) + " bytes, expected " + std::to_string(expected) +
             " for memory=" + std::to_string(state.straps.memory);
    return Opened::kError;
  }
  size_t got = 0;
  const bool ok = read_into(fd, reinterpret_cast<char*>(memory->data()), expected, &got);
  const int e = errno;
  if (!ok || got != expected) {
    *error = shown_text(path) + (ok ? ": cut short while reading it" : ": cannot read it: " + why(e));
    return Opened::kError;
  }
  return Opened::kOk;
}

std::string vram_name_of(const MachineState& s) { return s.vram_file.empty() ? "vram.bin" : s.vram_file; }

// Closes a descriptor (and so drops its locks) at the end of its scope.
struct Closer {
  int fd = -1;
  ~Closer() {
    if (fd >= 0) ::close(fd);
  }
};

// True while `path` is the file open at `fd` (nothing renamed over it).
bool still_at(int fd, const std::string& path) {
  struct stat open_st, path_st;
  return ::fstat(fd, &open_st) == 0 && ::stat(path.c_str(), &path_st) == 0 && open_st.st_dev == path_st.st_dev &&
         open_st.st_ino == path_st.st_ino;
}

// The name the text gives its video memory file, found without parsing it
// (a reader takes that file's lock as soon as it can): the "vram=" line as
// commits write it, else the older layout's file.
std::string vram_name_in(const std::string& text) {
  size_t at = text.rfind("\nvram=");
  if (at == std::string::npos) return "vram.bin";
  at += 6;
  return text.substr(at, text.find('\n', at) - at);
}

}  // namespace

int lock_shared(int fd) {
  struct flock l {};
  l.l_type = F_RDLCK;
  l.l_whence = SEEK_SET;
  if (::fcntl(fd, F_OFD_SETLK, &l) == 0) return 1;
  return errno == EAGAIN || errno == EACCES ? 0 : -1;
}

bool lock_exclusive_now(int fd) {
  struct flock l {};
  l.l_type = F_WRLCK;
  l.l_whence = SEEK_SET;
  if (::fcntl(fd, F_OFD_SETLK, &l) == 0) return true;
  // A file system without such locks has no reader holding one either.
  return errno != EAGAIN && errno != EACCES;
}

void unlock(int fd) {
  struct flock l {};
  l.l_type = F_UNLCK;
  l.l_whence = SEEK_SET;
  ::fcntl(fd, F_OFD_SETLK, &l);
}

ReadResult read_commit(const MachineDir& dir, MachineState* state, std::string* text,
                       const std::function<std::vector<uint8_t>*(const MachineState&)>& target, std::string* error) {
  const std::string state_path = dir.state_file().string();
  // A commit can only come between opening machine.txt and holding the lock
  // of the file it names, a few microseconds: a reader that met one tries
  // again after a pause of a random length, and soon finds a quiet moment.
  std::minstd_rand pause(static_cast<unsigned>(::getpid()) ^
                         static_cast<unsigned>(std::chrono::steady_clock::now().time_since_epoch().count()));
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  for (int attempt = 0;; ++attempt) {
    if (attempt > 0) {
      if (std::chrono::steady_clock::now() > deadline) break;
      std::this_thread::sleep_for(std::chrono::microseconds(pause() % (50 + 20 * std::min(attempt, 100))));
    }
    Closer text_fd, memory_fd;
    Opened o = open_regular(state_path, &text_fd.fd, error);
    if (o == Opened::kMissing) return ReadResult::kNone;
    if (o == Opened::kError) return ReadResult::kError;
    const int held = lock_shared(text_fd.fd);
    if (held == 0) continue;  // a writer is putting this one in place
    const bool locked = held > 0;
    if (locked && !still_at(text_fd.fd, state_path)) continue;  // replaced meanwhile
    o = read_fd_text(text_fd.fd, state_path, text, error);
    if (o != Opened::kOk) return ReadResult::kError;
    // The memory file is held before anything else is done, so that the
    // moment a commit can meet is short.
    std::string memory_name = vram_name_in(*text);
    std::string memory_path = (dir.root / memory_name).string();
    std::string memory_error;
    Opened m = open_regular(memory_path, &memory_fd.fd, &memory_error);
    if (m == Opened::kOk && locked && lock_shared(memory_fd.fd) == 0) continue;
    // Nothing committed since machine.txt was opened: the file it names is
    // the memory of that commit, and no writer touches it while it is held.
    if (locked && !still_at(text_fd.fd, state_path)) continue;
    std::string problem;
    if (!parse_machine_state(*text, state, &problem)) {
      // Without locks a text may have been read while it was replaced.
      if (!locked) {
        std::string again;
        if (read_text(state_path, &again, &problem) == Opened::kOk && again != *text) continue;
      }
      *error = shown_text(state_path) + ": " + problem;
      return ReadResult::kError;
    }
    if (vram_name_of(*state) != memory_name) {
      // A hand-written file that names it in its own way: read it without the quick look.
      memory_name = vram_name_of(*state);
      memory_path = (dir.root / memory_name).string();
      if (memory_fd.fd >= 0) ::close(memory_fd.fd);
      memory_fd.fd = -1;
      m = open_regular(memory_path, &memory_fd.fd, &memory_error);
      if (m == Opened::kOk && locked && lock_shared(memory_fd.fd) == 0) continue;
      if (locked && !still_at(text_fd.fd, state_path)) continue;
    }
    if (m == Opened::kOk) m = read_memory(memory_fd.fd, memory_path, *state, target(*state), &memory_error);
    if (!locked) {
      // The file it names is removed once a newer commit is in place:
      // whatever was read counts only when machine.txt is still the same.
      std::string again;
      if (read_text(state_path, &again, &problem) == Opened::kOk && again != *text) continue;
    }
    if (m == Opened::kMissing) {
      *error =
          shown_text(memory_path) + ": cannot read it: " + why(ENOENT) + " (" + shown_text(state_path) + " names it)";
      return ReadResult::kError;
    }
    if (m == Opened::kError) {
      *error = memory_error;
      return ReadResult::kError;
    }
    return ReadResult::kOk;
  }
  *error = shown_text(state_path) + ": replaced again and again while being read; try once more";
  return ReadResult::kError;
}

namespace {

// A host temporary file in drive C: that a run killed in the middle left,
// known by its name and by holding nothing of the user's: the default
// AUTOEXEC.BAT's ("AUTOEXEC.BAT.XXXXXX" in the root, a part of the default
// text at most, no writer holding it), or the new file that takes the name
// of a file with other links (".NAME.XXXXXX", empty, NAME beside it).
bool dead_temporary_in_drive(const fs::path& path, bool in_root) {
  const std::string name = path.filename().string();
  auto six_random = [](std::string_view tail) {
    return tail.size() == 6 &&
           std::all_of(tail.begin(), tail.end(), [](char c) { return std::isalnum(static_cast<unsigned char>(c)); });
  };
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_nlink != 1) return false;
  if (in_root && name.size() == 19 && name.starts_with("AUTOEXEC.BAT.") &&
      six_random(std::string_view(name).substr(13))) {
    if (st.st_size > static_cast<off_t>(std::strlen(kDefaultAutoexec))) return false;
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) return false;
    Closer closer{fd};
    if (lock_shared(fd) == 0) return false;  // its run is still writing it
    std::string bytes;
    size_t got = 0;
    bytes.resize(static_cast<size_t>(st.st_size));
    if (!read_into(fd, bytes.data(), bytes.size(), &got) || got != bytes.size()) return false;
    return std::string_view(kDefaultAutoexec).starts_with(bytes);
  }
  if (name.size() > 8 && name[0] == '.' && name[name.size() - 7] == '.' && st.st_size == 0 &&
      six_random(std::string_view(name).substr(name.size() - 6))) {
    struct stat beside;
    return ::lstat((path.parent_path() / name.substr(1, name.size() - 8)).c_str(), &beside) == 0;
  }
  return false;
}

void clear_drive_c(const MachineDir& dir) {
  std::vector<fs::path> gone;
  std::error_code ec;
  const fs::path drive = dir.drive_c();
  struct stat st;
  if (::lstat(drive.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return;  // a link to elsewhere is not walked
  int seen = 0;
  for (auto it = fs::recursive_directory_iterator(drive, fs::directory_options::skip_permission_denied, ec);
       !ec && it != fs::recursive_directory_iterator() && ++seen < 100000; it.increment(ec)) {
    if (it->is_symlink(ec)) continue;
    if (dead_temporary_in_drive(it->path(), it.depth() == 0)) gone.push_back(it->path());
  }
  for (const fs::path& p : gone) {
    file_operation("unlink");
    ::unlink(p.c_str());
  }
}

bool machine_file_name(std::string_view name) {
  auto temporary = [&](std::string_view base) {
    return name.size() == base.size() + 7 && name.starts_with(base) && name[base.size()] == '.';
  };
  return name == "machine.txt" || name == "vram.bin" || temporary("machine.txt") || temporary("vram.bin") ||
         is_vram_file_name(name);
}

}  // namespace

std::string state_files_text(const MachineDir& dir) {
  std::vector<std::string> names;
  if (DIR* d = ::opendir(dir.root.c_str())) {
    while (dirent* entry = ::readdir(d))
      if (machine_file_name(entry->d_name)) names.push_back(entry->d_name);
    ::closedir(d);
  }
  std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
    return (a != "machine.txt") < (b != "machine.txt") || ((a != "machine.txt") == (b != "machine.txt") && a < b);
  });
  std::string out;
  for (size_t i = 0; i < names.size() && i < 8; ++i) out += (i ? ", " : "") + shown_text(names[i]);
  if (names.size() > 8) out += " and " + std::to_string(names.size() - 8) + " more";
  return out.empty() ? "none" : out;
}

void clear_leftovers(const MachineDir& dir) {
  clear_drive_c(dir);
  MachineState state;
  std::string text, error;
  // What machine.txt names stays. A machine whose last commit is not whole
  // keeps every file for its owner to look at: nothing tells then which
  // file is a leftover and which holds the last state.
  std::string keep;
  std::string problem;
  switch (read_text(dir.state_file().string(), &text, &error)) {
    case Opened::kMissing: break;
    case Opened::kError: return;
    case Opened::kOk: {
      if (!parse_machine_state(text, &state, &problem)) return;
      keep = vram_name_of(state);
      struct stat st;
      if (::lstat((dir.root / keep).c_str(), &st) != 0 || !S_ISREG(st.st_mode) ||
          static_cast<size_t>(st.st_size) != installed_vram(state.straps.memory))
        return;
      break;
    }
  }
  DIR* d = ::opendir(dir.root.c_str());
  if (!d) return;
  std::vector<std::string> gone;
  while (dirent* entry = ::readdir(d)) {
    const std::string name = entry->d_name;
    if (name == keep || name == "machine.txt") continue;
    // Without machine.txt (a new machine) there is no last state: a video
    // memory file is one a first commit killed midway left, except the
    // older layout's.
    if (keep.empty() && name == "vram.bin") continue;
    if (machine_file_name(name) || (name.size() == 13 && name.starts_with("holder."))) gone.push_back(name);
  }
  ::closedir(d);
  for (const std::string& name : gone) {
    file_operation("unlink");
    ::unlink((dir.root / name).c_str());
  }
}

}  // namespace host
