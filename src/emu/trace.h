// The trace: one line per port access, interrupt, DOS file operation and
// command, in the format docs/trace.md describes.
#pragma once
#include <cstdio>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace emu {

class Trace {
 public:
  /// Keep lines in memory (tests read lines()).
  void record(bool on) { recording_ = on; }
  /// Also write each line to a file (nullptr stops). The file stays the caller's.
  void set_file(std::FILE* file) { file_ = file; }
  /// Also hand each line to `reader` as it comes (empty stops).
  void set_reader(std::function<void(std::string_view)> reader) { reader_ = std::move(reader); }
  bool active() const { return recording_ || file_ != nullptr || reader_; }
  /// Leave the port accesses out (true: they are traced, as at first), for a
  /// reader that looks at the rest only.
  void trace_ports(bool on) { ports_ = on; }
  bool ports_active() const { return ports_ && active(); }
  void line(std::string_view text);
  const std::vector<std::string>& lines() const { return lines_; }
  void clear() { lines_.clear(); }

 private:
  bool recording_ = false;
  bool ports_ = true;
  std::FILE* file_ = nullptr;
  std::function<void(std::string_view)> reader_;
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
