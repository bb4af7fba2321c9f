#include "emu/dos_host.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

namespace emu::host_files {

namespace fs = std::filesystem;

namespace {

// Gives `p` a new, empty file in one rename, with the old one's permissions:
// the other names of the old file keep it, bytes and all.
int replace_with_new_file(const fs::path& p, mode_t mode) {
  std::string temp = (p.parent_path() / ("." + p.filename().string() + ".XXXXXX")).string();
  int fd = ::mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) return -1;
  if (::fchmod(fd, mode & 07777) != 0 || ::rename(temp.c_str(), p.c_str()) != 0) {
    ::unlink(temp.c_str());
    ::close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

bool read_only(const struct stat& st) { return (st.st_mode & S_IWUSR) == 0; }

bool is_regular(const fs::path& p) {
  struct stat st {};
  return ::stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool is_read_only(const fs::path& p) {
  struct stat st {};
  return ::stat(p.c_str(), &st) == 0 && read_only(st);
}

int open_for_reading(const fs::path& p) {
  int fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) return -1;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// A file no other name links to is emptied in place; a file with other links
// (which may lie anywhere on the host) is never written: a new file takes its
// name.
int open_for_writing(const fs::path& p) {
  int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
  if (fd >= 0 || errno != EEXIST) return fd;
  struct stat st {};
  if (::lstat(p.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || read_only(st)) return -1;
  if (st.st_nlink > 1) return replace_with_new_file(p, st.st_mode);
  fd = ::open(p.c_str(), O_WRONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) return -1;
  struct stat now {};
  if (::fstat(fd, &now) != 0 || now.st_dev != st.st_dev || now.st_ino != st.st_ino) {
    ::close(fd);
    return -1;
  }
  if (now.st_nlink > 1) {  // linked meanwhile: leave that file alone after all
    ::close(fd);
    return replace_with_new_file(p, now.st_mode);
  }
  if (::ftruncate(fd, 0) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

ssize_t read_some(int fd, char* buffer, std::size_t size) {
  for (;;) {
    ssize_t n = ::read(fd, buffer, size);
    if (n >= 0 || errno != EINTR) return n;
  }
}

}  // namespace emu::host_files
