// The writing side of a commit: a run's two video memory files, and
// machine.txt put in place by exchange with its spare.
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sysexits.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "host/core/quote.h"
#include "host/machine/commit.h"
#include "host/machine/store.h"

namespace host {

namespace {

constexpr size_t kPage = 4096;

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

// Writes the pages of `vram` marked in `behind` at their places in the file,
// each run of marked pages in one write. 0, or the error of the write that
// failed; *bytes counts what was written.
int write_pages(int fd, const std::vector<bool>& behind, const std::vector<uint8_t>& vram, size_t* bytes) {
  for (size_t i = 0; i < behind.size();) {
    if (!behind[i]) {
      ++i;
      continue;
    }
    size_t j = i + 1;
    while (j < behind.size() && behind[j]) ++j;
    const size_t at = i * kPage, end = std::min(vram.size(), j * kPage);
    file_operation("write");
    if (const int e = pwrite_fully(fd, &vram[at], end - at, static_cast<off_t>(at))) return e;
    *bytes += end - at;
    i = j;
  }
  return 0;
}

// Makes the file at `to` a copy of the one at `from` (`size` bytes) without
// passing the bytes through this process: shared with it where the file
// system can (a reflink), else copied by the kernel. False when neither
// works; `to` is then to be written whole.
bool copy_in_kernel(int from, int to, size_t size, size_t* copied) {
#ifdef __EMSCRIPTEN__
  return false;  // the browser's file system does neither (its ioctl aborts on FICLONE)
#endif
  if (::ioctl(to, FICLONE, from) == 0) return true;
  off_t in = 0, out = 0;
  size_t left = size;
  while (left > 0) {
    const ssize_t n = ::copy_file_range(from, &in, to, &out, left, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    left -= static_cast<size_t>(n);
  }
  *copied += size;
  return true;
}

}  // namespace

Committer::~Committer() {
  for (MemoryFile& f : files_)
    if (f.fd >= 0) ::close(f.fd);
  if (text_live_fd_ >= 0) ::close(text_live_fd_);
  drop_text_spare();
}

void Committer::start_from(const MachineState* state, const std::vector<uint8_t>* vram) {
  for (MemoryFile& f : files_) {
    if (f.fd >= 0) ::close(f.fd);
    f = MemoryFile{};
  }
  current_ = 0;
  files_[0].name = !state ? "" : state->vram_file.empty() ? "vram.bin" : state->vram_file;
  known_ = state && vram;
  if (known_)
    committed_ = *vram;
  else
    committed_.clear();
  last_state_.reset();
  if (state) last_state_ = *state;
  synced_ = false;
}

bool Committer::fail(int status, std::string* error, const std::string& message) {
  failure_status_ = status;
  *error = message;
  return false;
}

// The spare is a new file numbered after both files of the run, the first
// such name that is free.
bool Committer::open_spare(std::string* error) {
  MemoryFile& spare = files_[1 - current_];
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
    const int e = errno;
    const std::string path = (dir_.root / spare.name).string();
    spare = MemoryFile{};
    return fail(EX_CANTCREAT, error, shown_text(path) + ": cannot create it: " + std::strerror(e));
  }
  spare.size = 0;
  spare.behind = std::move(behind);
  return true;
}

// A new spare starts as a copy of the file machine.txt names, made by the
// kernel: then only the pages in which that file is behind are written.
void Committer::fill_spare(size_t vram_size) {
  MemoryFile& spare = files_[1 - current_];
  const MemoryFile& now = files_[current_];
  if (!known_ || now.name.empty() || committed_.size() != vram_size) return;
  const int from = ::open((dir_.root / now.name).c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (from < 0) return;
  struct stat st;
  file_operation("write");
  if (::fstat(from, &st) == 0 && static_cast<size_t>(st.st_size) == vram_size &&
      copy_in_kernel(from, spare.fd, vram_size, &bytes_.copied)) {
    spare.size = vram_size;
    spare.behind = now.behind;
  }
  ::close(from);
}

bool Committer::write_spare(const std::vector<uint8_t>& vram, bool final, std::string* error) {
  MemoryFile& spare = files_[1 - current_];
  // A reader that began before the last commit may still be reading the
  // spare: it is left to that reader (and goes once closed), and a new one
  // takes its place.
  if (spare.fd >= 0 && !lock_exclusive_now(spare.fd)) {
    file_operation("unlink");
    ::unlink((dir_.root / spare.name).c_str());
    ::close(spare.fd);
    spare.fd = -1;
    spare.size = 0;
    spare.name.clear();
  }
  if (spare.fd < 0) {
    if (!open_spare(error)) return false;
    lock_exclusive_now(spare.fd);
    fill_spare(vram.size());
  }
  const std::string path = (dir_.root / spare.name).string();
  auto failed = [&](int e) {
    file_operation("unlink");
    ::unlink(path.c_str());
    ::close(spare.fd);
    spare = MemoryFile{};
    return fail(EX_IOERR, error, shown_text(path) + ": cannot write it: " + std::strerror(e));
  };
  if (spare.size != vram.size()) {
    file_operation("write");
    if (::ftruncate(spare.fd, 0) != 0) return failed(errno);
    if (const int e = pwrite_fully(spare.fd, vram.data(), vram.size(), 0)) return failed(e);
    bytes_.memory += vram.size();
    spare.size = vram.size();
  } else if (const int e = write_pages(spare.fd, spare.behind, vram, &bytes_.memory); e != 0) {
    // The spare is what the commit before the last one left: it is behind
    // in the pages written since either of them.
    return failed(e);
  }
  if (final) {
    file_operation("fsync");
    if (::fsync(spare.fd) != 0) return failed(errno);
  }
  return true;
}

bool Committer::commit(const MachineState& state, const std::vector<uint8_t>& vram, bool final, std::string* error) {
  std::vector<uint32_t> all((vram.size() + kPage - 1) / kPage);
  for (size_t p = 0; p < all.size(); ++p) all[p] = static_cast<uint32_t>(p);
  return commit(state, vram, all, final, error);
}

bool Committer::commit(const MachineState& state, const std::vector<uint8_t>& vram,
                       const std::vector<uint32_t>& written, bool final, std::string* error) {
  bytes_ = CommitBytes{};
  failure_status_ = 0;
  // Both files fall behind the memory in the pages that differ from what
  // the last commit wrote: the one machine.txt names, and the spare, which
  // was behind already in those that changed before the last commit.
  const size_t pages = (vram.size() + kPage - 1) / kPage;
  const bool resized = !known_ || committed_.size() != vram.size();
  for (MemoryFile& f : files_) f.behind.resize(pages, false);
  std::vector<uint32_t> differ;
  for (uint32_t p : written) {
    if (p >= pages) continue;
    const size_t at = size_t{p} * kPage, size = std::min(kPage, vram.size() - at);
    if (!resized && std::memcmp(&vram[at], &committed_[at], size) == 0) continue;
    for (MemoryFile& f : files_) f.behind[p] = true;
    differ.push_back(p);
  }
  MemoryFile& now = files_[current_];
  const bool changed = resized || std::find(now.behind.begin(), now.behind.end(), true) != now.behind.end();
  // The older layout's vram.bin is never written: the first commit moves
  // the memory into a file of its own.
  const bool new_memory = !is_vram_file_name(now.name) || changed;
  MachineState s = state;
  s.vram_file = now.name;
  if (!new_memory && last_state_ && *last_state_ == s && last_state_->vram_file == s.vram_file) {
    if (final) {
      settle();
      machine_store().committed(dir_);
    }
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
    MemoryFile& spare = files_[1 - current_];
    if (spare.fd >= 0) unlock(spare.fd);
    spare.size = 0;  // what the spare holds now is not known: rewritten whole
    return false;
  }
  bytes_.text = text.size();
  if (final) sync_folder(dir_.root.string());
  if (new_memory) take_spare(pages, resized);
  // What the file machine.txt names now holds.
  if (resized) {
    committed_ = vram;
  } else {
    for (uint32_t p : differ) {
      const size_t at = size_t{p} * kPage;
      std::memcpy(&committed_[at], &vram[at], std::min(kPage, vram.size() - at));
    }
  }
  known_ = true;
  last_state_ = s;
  synced_ = final;
  if (final) drop_spare();
  machine_store().committed(dir_);
  return true;
}

// A final commit with nothing new to write: what the last one wrote reaches
// the disk, and the spares go.
void Committer::settle() {
  if (!synced_) {
    sync_file((dir_.root / files_[current_].name).string());
    sync_file(dir_.state_file().string());
    sync_folder(dir_.root.string());
    synced_ = true;
  }
  drop_spare();
}

// machine.txt now names the spare, which holds all of the memory.
void Committer::take_spare(size_t pages, bool resized) {
  MemoryFile& taken = files_[1 - current_];
  taken.behind.assign(pages, false);
  unlock(taken.fd);  // readers may hold it now
  // The file that was current lags behind the new one in the pages just
  // written; one of another size is rewritten whole when it is the spare.
  if (resized) files_[current_].size = 0;
  current_ = 1 - current_;
  // What the older machine.txt named is the spare now. The file a run
  // loaded is opened to be written from now on (it lags only in the pages
  // just written); one of the older layout, of another size or that cannot
  // be opened goes.
  MemoryFile& old = files_[1 - current_];
  if (old.fd < 0 && !old.name.empty()) {
    if (!resized && is_vram_file_name(old.name)) {
      file_operation("open");
      old.fd = ::open((dir_.root / old.name).c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
      struct stat st;
      if (old.fd >= 0 && ::fstat(old.fd, &st) == 0 && static_cast<size_t>(st.st_size) == committed_.size()) {
        old.size = committed_.size();
        return;
      }
      if (old.fd >= 0) ::close(old.fd);
      old.fd = -1;
    }
    file_operation("unlink");
    ::unlink((dir_.root / old.name).c_str());
    old = MemoryFile{};
  }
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
// rename over a file: a commit at every wait of the program stays cheap. A
// spare that a reader still holds is left to it; a new one is made.
bool Committer::write_text(const std::string& text, bool final, std::string* error) {
  const std::string state_path = dir_.state_file().string();
  if (text_spare_fd_ >= 0 && !lock_exclusive_now(text_spare_fd_)) drop_text_spare();
  if (text_spare_fd_ < 0) {
    text_spare_fd_ = create_unique(state_path, &text_spare_);
    if (text_spare_fd_ < 0) {
      const int e = errno;
      text_spare_.clear();
      return fail(EX_CANTCREAT, error,
                  shown_text(state_path) + ": cannot create a new one beside it: " + std::strerror(e));
    }
    lock_exclusive_now(text_spare_fd_);
  }
  file_operation("write");
  int e = pwrite_fully(text_spare_fd_, text.data(), text.size(), 0);
  if (e == 0 && ::ftruncate(text_spare_fd_, static_cast<off_t>(text.size())) != 0) e = errno;
  if (e == 0 && final) {
    file_operation("fsync");
    if (::fsync(text_spare_fd_) != 0) e = errno;
  }
  bool exchanged = false;
  if (e == 0) {
    file_operation("rename");
    exchanged = ::renameat2(AT_FDCWD, text_spare_.c_str(), AT_FDCWD, state_path.c_str(), RENAME_EXCHANGE) == 0;
    if (!exchanged && (errno == ENOENT || errno == EINVAL || errno == ENOSYS)) {
      file_operation("rename");
      if (::rename(text_spare_.c_str(), state_path.c_str()) != 0) e = errno ? errno : EIO;  // no machine.txt yet
    } else if (!exchanged) {
      e = errno ? errno : EIO;
    }
  }
  if (e != 0) {
    drop_text_spare();
    return fail(EX_IOERR, error, shown_text(state_path) + ": cannot replace it: " + std::strerror(e));
  }
  // The descriptor now writes machine.txt itself: the other one is the spare.
  unlock(text_spare_fd_);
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

}  // namespace host
