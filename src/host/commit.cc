#include "host/commit.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <chrono>
#include <random>
#include <thread>
#include <utility>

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

enum class Opened { ok, missing, error };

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
      return Opened::error;
    }
    if (e == ENOENT) return Opened::missing;
    *error = path + ": cannot read it: " + why(e);
    return Opened::error;
  }
  if (!S_ISREG(st.st_mode)) {
    *error = path + ": cannot read it: it is " + kind_of(st.st_mode) + ", not a regular file";
    return Opened::error;
  }
  int f = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (f < 0) {
    const int e = errno;
    if (e == ENOENT) return Opened::missing;
    *error = path + ": cannot read it: " + why(e);
    return Opened::error;
  }
  if (::fstat(f, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(f);
    *error = path + ": cannot read it: it is " + kind_of(st.st_mode) + ", not a regular file";
    return Opened::error;
  }
  *fd = f;
  return Opened::ok;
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
  if (o != Opened::ok) return o;
  text->clear();
  char buf[65536];
  for (;;) {
    size_t got = 0;
    if (!read_into(fd, buf, sizeof buf, &got)) {
      *error = path + ": cannot read it: " + why(errno);
      ::close(fd);
      return Opened::error;
    }
    text->append(buf, got);
    if (got < sizeof buf) break;
    if (text->size() > (size_t{16} << 20)) {
      *error = path + ": cannot read it: it is far larger than a state file";
      ::close(fd);
      return Opened::error;
    }
  }
  ::close(fd);
  return Opened::ok;
}

// The video memory file, read straight into `memory`, which has the size
// the state installs.
Opened read_memory(const std::string& path, const MachineState& state, std::vector<uint8_t>* memory,
                   std::string* error) {
  int fd = -1;
  Opened o = open_regular(path, &fd, error);
  if (o != Opened::ok) return o;
  struct stat st;
  const size_t expected = installed_vram(state.straps.memory);
  if (::fstat(fd, &st) != 0 || static_cast<size_t>(st.st_size) != expected || memory->size() != expected) {
    *error = path + ": " + std::to_string(st.st_size) + " bytes, expected " + std::to_string(expected) +
             " for memory=" + std::to_string(state.straps.memory);
    ::close(fd);
    return Opened::error;
  }
  size_t got = 0;
  const bool ok = read_into(fd, reinterpret_cast<char*>(memory->data()), expected, &got);
  const int e = errno;
  ::close(fd);
  if (!ok || got != expected) {
    *error = path + (ok ? ": cut short while reading it" : ": cannot read it: " + why(e));
    return Opened::error;
  }
  return Opened::ok;
}

std::string vram_name_of(const MachineState& s) { return s.vram_file.empty() ? "vram.bin" : s.vram_file; }

// The number in a video memory file name, for the next one.
unsigned long long number_of(const std::string& name) {
  if (!is_vram_file_name(name)) return 0;
  return std::strtoull(name.c_str() + 5, nullptr, 10);
}

bool sync_file(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  file_operation("fsync");
  const bool ok = ::fsync(fd) == 0;
  ::close(fd);
  return ok;
}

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
    if (o == Opened::missing) return ReadResult::none;
    if (o == Opened::error) return ReadResult::error;
    std::string problem;
    if (!parse_machine_state(*text, state, &problem)) {
      // A writer only ever renames whole files into place; a text that does
      // not parse is damaged unless it has just been replaced.
      if (read_text(state_path, &again, error) == Opened::ok && again != *text) continue;
      *error = state_path + ": " + problem;
      return ReadResult::error;
    }
    const std::string memory_path = (dir.root / vram_name_of(*state)).string();
    std::vector<uint8_t>* memory = target(*state);
    o = read_memory(memory_path, *state, memory, error);
    // The file it names is removed once a newer commit is in place: whatever
    // was read, it counts only when machine.txt is still the same.
    const Opened check = read_text(state_path, &again, &problem);
    if (check == Opened::ok && again != *text) continue;
    if (o == Opened::missing) {
      *error = memory_path + ": cannot read it: " + why(ENOENT) + " (" + state_path + " names it)";
      return ReadResult::error;
    }
    if (o == Opened::error) return ReadResult::error;
    return ReadResult::ok;
  }
  *error = state_path + ": replaced again and again while being read; try once more";
  return ReadResult::error;
}

Committer::~Committer() {
  for (MemoryFile& f : files_)
    if (f.fd >= 0) ::close(f.fd);
  if (text_live_fd_ >= 0) ::close(text_live_fd_);
  drop_text_spare();
}

void Committer::start_from(const MachineState* state, size_t vram_size) {
  for (MemoryFile& f : files_) {
    if (f.fd >= 0) ::close(f.fd);
    f = MemoryFile{};
  }
  current_ = 0;
  files_[0].name = !state ? "" : state->vram_file.empty() ? "vram.bin" : state->vram_file;
  vram_size_ = vram_size;
  last_state_.reset();
  if (state) last_state_ = *state;
  synced_ = false;
}

namespace {

constexpr size_t kPage = 4096;

}  // namespace

bool Committer::write_spare(const std::vector<uint8_t>& vram, bool final, std::string* error) {
  MemoryFile& spare = files_[1 - current_];
  if (spare.fd < 0) {
    unsigned long long n = std::max(number_of(files_[0].name), number_of(files_[1].name));
    std::vector<bool> behind = std::move(spare.behind);
    for (int attempt = 0; attempt < 1000 && spare.fd < 0; ++attempt) {
      char name[40];
      std::snprintf(name, sizeof name, "vram.%04llu.bin", (n + 1 + attempt) % 1000000000000ULL);
      spare.name = name;
      file_operation("open");
      spare.fd = ::open((dir_.root / spare.name).c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
      if (spare.fd < 0 && errno != EEXIST) break;
    }
    if (spare.fd < 0) {
      *error = (dir_.root / spare.name).string() + ": cannot create it: " + why(errno);
      spare = MemoryFile{};
      return false;
    }
    spare.size = 0;
    spare.behind = std::move(behind);
  }
  const std::string path = (dir_.root / spare.name).string();
  auto fail = [&](int e) {
    file_operation("unlink");
    ::unlink(path.c_str());
    ::close(spare.fd);
    spare = MemoryFile{};
    *error = path + ": cannot write it: " + why(e);
    return false;
  };
  if (spare.size != vram.size()) {
    file_operation("write");
    if (::ftruncate(spare.fd, 0) != 0 ||
        ::pwrite(spare.fd, vram.data(), vram.size(), 0) != static_cast<ssize_t>(vram.size()))
      return fail(errno);
    spare.size = vram.size();
  } else {
    // The spare is what the commit before the last one left: it is behind
    // in the pages written since either of them. Runs of pages go in one
    // write each.
    const std::vector<bool>& behind = spare.behind;
    for (size_t i = 0; i < behind.size();) {
      if (!behind[i]) {
        ++i;
        continue;
      }
      size_t j = i + 1;
      while (j < behind.size() && behind[j]) ++j;
      const size_t at = i * kPage, end = std::min(vram.size(), j * kPage);
      file_operation("write");
      if (::pwrite(spare.fd, &vram[at], end - at, static_cast<off_t>(at)) != static_cast<ssize_t>(end - at))
        return fail(errno ? errno : EIO);
      i = j;
    }
  }
  if (final) {
    file_operation("fsync");
    if (::fsync(spare.fd) != 0) return fail(errno);
  }
  return true;
}

bool Committer::commit(const MachineState& state, const std::vector<uint8_t>& vram, bool final,
                       std::string* error) {
  std::vector<uint32_t> all((vram.size() + kPage - 1) / kPage);
  for (size_t p = 0; p < all.size(); ++p) all[p] = static_cast<uint32_t>(p);
  return commit(state, vram, all, final, error);
}

bool Committer::commit(const MachineState& state, const std::vector<uint8_t>& vram,
                       const std::vector<uint32_t>& written, bool final, std::string* error) {
  const std::string root = dir_.root.string();
  const std::string state_path = dir_.state_file().string();
  // Both files fall behind the memory in the pages written since: the one
  // machine.txt names, and the spare, which was behind already in those
  // written before the last commit.
  const size_t pages = (vram.size() + kPage - 1) / kPage;
  for (MemoryFile& f : files_) {
    f.behind.resize(pages, false);
    for (uint32_t p : written)
      if (p < pages) f.behind[p] = true;
  }
  MemoryFile& now = files_[current_];
  const bool resized = vram_size_ != vram.size();
  const bool changed = resized || std::find(now.behind.begin(), now.behind.end(), true) != now.behind.end();
  // The older layout's vram.bin is never written: the first commit moves
  // the memory into a file of its own.
  const bool new_memory = !is_vram_file_name(now.name) || changed;
  MachineState s = state;
  s.vram_file = now.name;
  if (!new_memory && last_state_ && *last_state_ == s && last_state_->vram_file == s.vram_file) {
    if (final && !synced_) {
      sync_file((dir_.root / now.name).string());
      sync_file(state_path);
      sync_folder(root);
      synced_ = true;
    }
    if (final) drop_spare();
    return true;
  }
  if (new_memory) {
    if (!write_spare(vram, final, error)) return false;
    s.vram_file = files_[1 - current_].name;
  } else if (final && !synced_) {
    sync_file((dir_.root / now.name).string());
  }
  // The commit number makes every text a new one, so that a reader who saw
  // this text before a file was written again can tell.
  std::string text = format_machine_state(s);
  text += "# commit " + std::to_string(++commits_) + " by PID " + std::to_string(::getpid()) + "\n";

  if (!write_text(text, final, error)) {
    files_[1 - current_].size = 0;  // what the spare holds now is not known: rewritten whole
    return false;
  }
  if (final) sync_folder(root);
  if (new_memory) {
    files_[1 - current_].behind.assign(pages, false);
    // The file that was current lags behind the new one in the pages just
    // written; one of another size is rewritten whole when it is the spare.
    if (resized) files_[current_].size = 0;
    vram_size_ = vram.size();
    current_ = 1 - current_;
    // What the older machine.txt named is the spare now; one of the older
    // layout, or one not open, goes.
    MemoryFile& old = files_[1 - current_];
    if (old.fd < 0 && !old.name.empty()) {
      file_operation("unlink");
      ::unlink((dir_.root / old.name).c_str());
      old = MemoryFile{};
    }
  }
  last_state_ = s;
  synced_ = final;
  if (final) drop_spare();
  return true;
}

bool commit_machine(Committer& committer, emu::Machine& machine, bool final, std::string* error) {
  const MachineState state = capture_machine_state(machine);
  emu::Q5820& vga = machine.vga();
  const std::vector<uint32_t> written = vga.take_written_pages();
  return committer.commit(state, std::as_const(vga).vram(), written, final, error);
}

// machine.txt is replaced by exchange with a second file, which then holds
// the text before: the next commit writes that one (it is open) and
// exchanges them again. So a commit neither creates nor removes a file, and
// ext4 does not start writing the new text out at once as it does for a
// rename over a file: a commit at every wait of the program stays cheap.
bool Committer::write_text(const std::string& text, bool final, std::string* error) {
  const std::string state_path = dir_.state_file().string();
  if (text_spare_fd_ < 0) {
    text_spare_fd_ = create_unique(state_path, &text_spare_);
    if (text_spare_fd_ < 0) {
      *error = state_path + ": cannot create a new one beside it: " + why(errno);
      return false;
    }
  }
  file_operation("write");
  bool ok = ::pwrite(text_spare_fd_, text.data(), text.size(), 0) == static_cast<ssize_t>(text.size()) &&
            ::ftruncate(text_spare_fd_, static_cast<off_t>(text.size())) == 0;
  if (ok && final) {
    file_operation("fsync");
    ok = ::fsync(text_spare_fd_) == 0;
  }
  int e = errno;
  bool exchanged = false;
  if (ok) {
    file_operation("rename");
    exchanged = ::renameat2(AT_FDCWD, text_spare_.c_str(), AT_FDCWD, state_path.c_str(), RENAME_EXCHANGE) == 0;
    if (!exchanged && (errno == ENOENT || errno == EINVAL || errno == ENOSYS)) {
      file_operation("rename");
      ok = ::rename(text_spare_.c_str(), state_path.c_str()) == 0;  // no machine.txt yet
    }
    e = errno;
  }
  if (!ok) {
    drop_text_spare();
    *error = state_path + ": cannot replace it: " + why(e);
    return false;
  }
  // The descriptor now writes machine.txt itself: the other one is the spare.
  std::swap(text_live_fd_, text_spare_fd_);
  if (text_spare_fd_ >= 0) ::close(text_spare_fd_);
  text_spare_fd_ = -1;
  if (exchanged) {
    file_operation("open");
    text_spare_fd_ = ::open(text_spare_.c_str(), O_WRONLY | O_CLOEXEC);
  }
  if (text_spare_fd_ < 0) text_spare_.clear();
  return true;
}

void Committer::drop_text_spare() {
  if (text_spare_fd_ >= 0) {
    ::close(text_spare_fd_);
    text_spare_fd_ = -1;
  }
  if (!text_spare_.empty()) {
    file_operation("unlink");
    ::unlink(text_spare_.c_str());
    text_spare_.clear();
  }
}

void Committer::drop_spare() {
  drop_text_spare();
  MemoryFile& spare = files_[1 - current_];
  if (spare.name.empty()) return;
  file_operation("unlink");
  ::unlink((dir_.root / spare.name).c_str());
  if (spare.fd >= 0) ::close(spare.fd);
  spare = MemoryFile{};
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
    case Opened::missing:
      break;
    case Opened::error:
      return;
    case Opened::ok:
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
