// The trace: one line per port access, interrupt, DOS file operation and
// command, in the format docs/trace.md describes.
#pragma once
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace emu {

class Trace {
 public:
  /// Keep lines in memory (tests read lines()).
  void record(bool on) { recording_ = on; }
  /// Also write each line to a file (nullptr stops). The file stays the caller's.
  void set_file(std::FILE* file) { file_ = file; }
  bool active() const { return recording_ || file_ != nullptr; }
  void line(std::string_view text);
  const std::vector<std::string>& lines() const { return lines_; }
  void clear() { lines_.clear(); }

 private:
  bool recording_ = false;
  std::FILE* file_ = nullptr;
  std::vector<std::string> lines_;
};

}  // namespace emu

namespace emu {

/// `text` in double quotes with C escapes for double quotes, control bytes
/// and every byte from 7Fh up (a backslash stands for itself, as in DOS
/// names), whole, for trace lines: a byte for byte record, unlike the quoting
/// of the host's messages, which keeps UTF-8 and cuts long values.
std::string c_quoted(std::string_view text);

}  // namespace emu
