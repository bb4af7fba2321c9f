// A file a host option names for output (the trace, the key record): made
// when the run starts, written while it goes, closed at its end. A write
// that fails (a full disk) does not stop the run; the file keeps what was
// written before it, and the failure is reported once, at the end.
#pragma once
#include <cstdio>
#include <string>

namespace host {

class OutputFile {
 public:
  OutputFile() = default;
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  ~OutputFile();

  /// Creates (or empties) the file. False with the system's reason in `why`.
  bool create(const std::string& path, std::string* why);
  /// The stream to write to (buffered), or nullptr before create.
  std::FILE* stream() const { return stream_; }
  /// Flushes and closes. False when any write failed, with the reason in `why`.
  bool finish(std::string* why);

  /// What reached the file before the first failed write.
  unsigned long long bytes_written() const { return bytes_; }
  unsigned long long lines_written() const { return lines_; }

 private:
  static ssize_t write_cookie(void* self, const char* data, std::size_t size);
  void fail(int error);

  int fd_ = -1;
  std::FILE* stream_ = nullptr;
  int error_ = 0;  // errno of the first failed write, 0 while none failed
  unsigned long long bytes_ = 0, lines_ = 0;
};

}  // namespace host
