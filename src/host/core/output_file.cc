#include "host/core/output_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace host {

OutputFile::~OutputFile() {
  std::string ignored;
  finish(&ignored);
}

bool OutputFile::create(const std::string& path, std::string* why) {
  fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd_ < 0) {
    *why = std::strerror(errno);
    return false;
  }
  cookie_io_functions_t io{};
  io.write = &OutputFile::write_cookie;
  stream_ = ::fopencookie(this, "w", io);
  if (!stream_) {
    *why = std::strerror(errno);
    ::close(fd_);
    fd_ = -1;
    return false;
  }
  std::setvbuf(stream_, nullptr, _IOFBF, 64 * 1024);  // a trace comes in many short lines
  return true;
}

void OutputFile::fail(int error) {
  if (error_ == 0) error_ = error ? error : EIO;
}

// Takes the stream's buffer. After a failure the rest is dropped but taken as
// written, so the stream never holds on to it and the run goes on.
ssize_t OutputFile::write_cookie(void* self, const char* data, std::size_t size) {
  auto* f = static_cast<OutputFile*>(self);
  const char* p = data;
  std::size_t left = size;
  while (f->error_ == 0 && left > 0) {
    ssize_t n = ::write(f->fd_, p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      f->fail(n < 0 ? errno : ENOSPC);
      break;
    }
    for (ssize_t i = 0; i < n; ++i) f->lines_ += p[i] == '\n';
    f->bytes_ += static_cast<unsigned long long>(n);
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  return static_cast<ssize_t>(size);
}

bool OutputFile::finish(std::string* why) {
  if (stream_) {
    if (std::fclose(stream_) != 0) fail(errno);
    stream_ = nullptr;
  }
  if (fd_ >= 0) {
    if (::close(fd_) != 0) fail(errno);
    fd_ = -1;
  }
  if (error_ == 0) return true;
  *why = std::strerror(error_);
  return false;
}

}  // namespace host
