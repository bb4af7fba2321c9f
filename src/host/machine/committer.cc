// The writing side of a commit: a run's two video memory files, and
// machine.txt put in place by exchange with its spare.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "host/machine/commit.h"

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
// failed.
int write_pages(int fd, const std::vector<bool>& behind, const std::vector<uint8_t>& vram) {
  for (size_t i = 0; i < behind.size();) {
    if (!behind[i]) {
      ++i;
      continue;
    }
    size_t j = i + 1;
    while (j < behind.size() && behind[j]) ++j;
    const size_t at = i * kPage, end = std::min(vram.size(), j * kPage);
    file_operation("write");
    if (::pwrite(fd, &vram[at], end - at, static_cast<off_t>(at)) != static_cast<ssize_t>(end - at))
      return errno ? errno : EIO;
    i = j;
  }
  return 0;
}

}  // namespace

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
    *error = (dir_.root / spare.name).string() + ": cannot create it: " + std::strerror(errno);
    spare = MemoryFile{};
    return false;
  }
  spare.size = 0;
  spare.behind = std::move(behind);
  return true;
}

bool Committer::write_spare(const std::vector<uint8_t>& vram, bool final, std::string* error) {
  MemoryFile& spare = files_[1 - current_];
  if (spare.fd < 0 && !open_spare(error)) return false;
  const std::string path = (dir_.root / spare.name).string();
  auto fail = [&](int e) {
    file_operation("unlink");
    ::unlink(path.c_str());
    ::close(spare.fd);
    spare = MemoryFile{};
    *error = path + ": cannot write it: " + std::strerror(e);
    return false;
  };
  if (spare.size != vram.size()) {
    file_operation("write");
    if (::ftruncate(spare.fd, 0) != 0 ||
        ::pwrite(spare.fd, vram.data(), vram.size(), 0) != static_cast<ssize_t>(vram.size()))
      return fail(errno);
    spare.size = vram.size();
  } else if (const int e = write_pages(spare.fd, spare.behind, vram); e != 0) {
    // The spare is what the commit before the last one left: it is behind
    // in the pages written since either of them.
    return fail(e);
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
    if (final) settle();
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
  if (final) sync_folder(dir_.root.string());
  if (new_memory) take_spare(pages, resized, vram.size());
  last_state_ = s;
  synced_ = final;
  if (final) drop_spare();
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
void Committer::take_spare(size_t pages, bool resized, size_t vram_size) {
  files_[1 - current_].behind.assign(pages, false);
  // The file that was current lags behind the new one in the pages just
  // written; one of another size is rewritten whole when it is the spare.
  if (resized) files_[current_].size = 0;
  vram_size_ = vram_size;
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
      *error = state_path + ": cannot create a new one beside it: " + std::strerror(errno);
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
    *error = state_path + ": cannot replace it: " + std::strerror(e);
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

}  // namespace host
