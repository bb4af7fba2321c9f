// Snapshots: the picture at every wait of the program, saved as numbered PNG
// files (and, for text modes, a text dump beside each).
#pragma once
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "emu/frame.h"

namespace host {

/// The text dump of a text frame: `rows` lines of the characters (code page
/// 437 shown as Unicode, UTF-8), one empty line, then `rows` lines of the
/// attributes, two upper-case hex digits a cell with no separator (cell c of
/// a row at characters 2c and 2c+1). Every line ends "\n". Empty for
/// graphics frames.
std::string text_dump(const emu::Frame& frame);

/// The number after the highest "NNNN-..." file in `dir` (1 when none).
int next_snapshot_number(const std::filesystem::path& dir);

/// Writes `frame` as a PNG file (encode_png), atomically, with `extra` tEXt
/// chunks after its own.
bool write_png_file(const std::filesystem::path& path, const emu::Frame& frame, std::string* error,
                    const std::vector<std::pair<std::string, std::string>>& extra = {});

class SnapshotWriter {
 public:
  /// Creates `dir` where missing and numbers on from its files.
  bool open(const std::filesystem::path& dir, std::string* error);
  /// Writes NNNN-mode-XXh.png (and NNNN-mode-XXh.txt for text modes), the
  /// picture with `extra` tEXt chunks after its own.
  bool write(const emu::Frame& frame, std::string* error,
             const std::vector<std::pair<std::string, std::string>>& extra = {});
  /// The file name of the last picture written, "0001-mode-03h.png".
  const std::string& last_file() const { return last_file_; }
  int count() const { return count_; }
  const std::filesystem::path& dir() const { return dir_; }

 private:
  std::filesystem::path dir_;
  int next_ = 1;
  int count_ = 0;
  std::string last_file_;
};

}  // namespace host
