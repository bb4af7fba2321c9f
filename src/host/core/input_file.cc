/*
 * Reads a whole regular file into memory, up to a limit. The type and size are checked on the open
 * descriptor, so they describe the very file being read. *bytes changes only on success, *why only
 * on failure.
 */
#include "host/core/input_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace host {

namespace {

std::string size_text(std::size_t bytes) {
  // 2097152 gives "2 MiB", 32768 gives "32768 bytes".
  if (bytes % (1024 * 1024) == 0) return std::to_string(bytes / (1024 * 1024)) + " MiB";
  return std::to_string(bytes) + " bytes";
}

}  // namespace

bool read_input_file(const std::string& path, std::size_t limit, std::string* bytes, std::string* why) {
  // Without O_NONBLOCK, opening a FIFO that has no writer would hang before the type check could
  // refuse it.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    *why = std::strerror(errno);
    return false;
  }
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    *why = std::strerror(errno);
    return false;
  }
  if (S_ISDIR(st.st_mode)) {
    *why = std::strerror(EISDIR);
    return false;
  }
  if (!S_ISREG(st.st_mode)) {
    *why = "not a regular file";
    return false;
  }
  const std::string too_large = "larger than " + size_text(limit);
  if (static_cast<std::size_t>(st.st_size) > limit) {
    *why = too_large;
    return false;
  }
  // The file may grow while it is read: one byte past the limit tells.
  std::string data(static_cast<std::size_t>(st.st_size) + 1, '\0');
  std::size_t have = 0;
  for (;;) {
    if (have == data.size()) {
      if (data.size() > limit) {
        *why = too_large;
        return false;
      }
      // With limit 64 and a reported size of 0, the buffer grows from 1 byte to 65; filling all 65
      // means too large.
      data.resize(std::min(limit + 1, data.size() * 2 + 4096));
    }
    ssize_t n = ::read(fd, data.data() + have, data.size() - have);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      *why = std::strerror(errno);
      return false;
    }
    if (n == 0) break;
    have += static_cast<std::size_t>(n);
  }
  // Drops the unused tail of the buffer.
  data.resize(have);
  *bytes = std::move(data);
  return true;
}

}  // namespace host
