/*
 * Reads a file through a stream in one go, and drains a buffer into a descriptor by repeated
 * write(2) calls.
 */
#include "base/files.h"

#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <sstream>

namespace base {

bool read_file(const std::filesystem::path& path, std::string* bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream s;
  s << in.rdbuf();
  *bytes = std::move(s).str();
  // Inserting no characters sets failbit on `s`, not on `in`, so an empty file still counts as
  // read.
  return !in.bad();
}

std::string read_file(const std::filesystem::path& path) {
  std::string bytes;
  read_file(path, &bytes);
  return bytes;
}

bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n == 0) errno = 0;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

}  // namespace base
