// link() in the page: the browser's file system has no hard links. The host
// links a finished temporary file to its name only where that name does not
// exist yet, and removes the temporary name right after: here the new name
// gets a copy of the file, and a name that exists refuses (EEXIST), as a
// link would.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

extern "C" int link(const char* from, const char* to) {
  const int in = ::open(from, O_RDONLY | O_CLOEXEC);
  if (in < 0) return -1;
  struct stat st {};
  if (::fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(in);
    errno = EPERM;
    return -1;
  }
  const int out = ::open(to, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, st.st_mode & 07777);
  if (out < 0) {
    const int e = errno;
    ::close(in);
    errno = e;
    return -1;
  }
  char buf[16384];
  bool ok = true;
  for (ssize_t n; ok && (n = ::read(in, buf, sizeof buf)) != 0;) {
    if (n < 0) {
      ok = false;
      break;
    }
    for (ssize_t done = 0; ok && done < n;) {
      const ssize_t w = ::write(out, buf + done, static_cast<size_t>(n - done));
      if (w <= 0) ok = false;
      done += w;
    }
  }
  const int e = errno;
  ::close(in);
  ::close(out);
  if (!ok) {
    ::unlink(to);
    errno = e;
    return -1;
  }
  return 0;
}

// copy_file_range(): the browser's C library declares it and has none. No
// copy in the kernel here: the caller writes the file whole.
extern "C" ssize_t copy_file_range(int, off_t*, int, off_t*, size_t, unsigned) {
  errno = ENOSYS;
  return -1;
}
