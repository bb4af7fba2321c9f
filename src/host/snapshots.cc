/*
 * Saves frames as numbered files that sort in the order they were taken. open must come before
 * write, since it sets the folder and reads the next number from the names already there. write
 * then builds one stem from the number and the mode, and uses it for the picture and, for a text
 * frame, its dump.
 */
#include "host/snapshots.h"

#include <algorithm>
#include <cstdio>
#include <system_error>

#include "host/machine_dir.h"
#include "host/png.h"
#include "host/report.h"
#include "host/term/cp437.h"

namespace host {

namespace fs = std::filesystem;

std::string text_dump(const emu::Frame& frame) {
  if (!frame.text || frame.cols <= 0 || frame.rows <= 0) return {};
  const size_t cells = static_cast<size_t>(frame.cols) * static_cast<size_t>(frame.rows);
  // A frame with fewer cells than its size claims gives no dump, which keeps the indexing below in
  // bounds.
  if (frame.cells.size() < cells) return {};
  std::string out;
  for (int r = 0; r < frame.rows; ++r) {
    for (int c = 0; c < frame.cols; ++c) {
      uint16_t cell = frame.cells[static_cast<size_t>(r) * frame.cols + c];
      term::append_utf8(out, term::cp437_to_unicode(static_cast<uint8_t>(cell & 0xFF)));
    }
    out += '\n';
  }
  out += '\n';
  static const char hex[] = "0123456789ABCDEF";
  for (int r = 0; r < frame.rows; ++r) {
    for (int c = 0; c < frame.cols; ++c) {
      // The high byte is the attribute, the low byte the character: 0x1F41 gives "A" above and
      // "1F" here.
      uint16_t attr = frame.cells[static_cast<size_t>(r) * frame.cols + c] >> 8;
      out += hex[attr >> 4];
      out += hex[attr & 0x0F];
    }
    out += '\n';
  }
  return out;
}

int next_snapshot_number(const fs::path& dir) {
  int highest = 0;
  std::error_code ec;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    // Stopping at nine digits keeps std::stoi within int; a longer number fails the dash test and
    // is skipped.
    size_t digits = 0;
    while (digits < name.size() && digits < 9 && name[digits] >= '0' && name[digits] <= '9') ++digits;
    if (digits == 0 || digits >= name.size() || name[digits] != '-') continue;
    highest = std::max(highest, std::stoi(name.substr(0, digits)));
  }
  return highest + 1;
}

bool write_png_file(const fs::path& path, const emu::Frame& frame, std::string* error,
                    const TextChunks& extra) {
  std::string png = encode_png(frame);
  if (png.empty() || !add_png_texts(&png, extra)) {
    *error = path.string() + ": the screen holds no picture to save";
    return false;
  }
  return write_file_atomically(path, png, error);
}

bool SnapshotWriter::open(const fs::path& dir, std::string* error) {
  std::error_code ec;
  fs::create_directories(dir, ec);
  // The folder itself is tested because create_directories also returns false when it already
  // exists.
  if (!fs::is_directory(dir, ec)) {
    *error = dir.string() + ": cannot create the snapshot folder";
    return false;
  }
  dir_ = dir;
  next_ = next_snapshot_number(dir);
  count_ = 0;
  return true;
}

bool SnapshotWriter::write(const emu::Frame& frame, std::string* error, const TextChunks& extra) {
  char stem[64];
  std::snprintf(stem, sizeof stem, "%04d-mode-%s", next_, mode_name(frame.mode).c_str());
  if (!write_png_file(dir_ / (std::string(stem) + ".png"), frame, error, extra)) return false;
  if (frame.text && !write_file_atomically(dir_ / (std::string(stem) + ".txt"), text_dump(frame), error))
    return false;
  last_file_ = std::string(stem) + ".png";
  // Reached only after every file is written, so a failed call leaves the number, count and last
  // name unchanged.
  ++next_;
  ++count_;
  return true;
}

}  // namespace host
