// The report page of a snapshot folder: DIR/index.html, a card per picture
// with its mode, timing, the monitor's verdict and how the screen was held,
// under a header naming the machine, the Monitor Type and the runs.
//
// Everything on the page comes from the pictures' tEXt chunks, so the page a
// run writes as it goes and the one `vtu-pc report DIR` builds from the
// files are the same bytes.
#pragma once
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "emu/frame.h"
#include "emu/machine.h"

namespace host {

using TextChunks = std::vector<std::pair<std::string, std::string>>;

/// What the page shows of one picture.
struct ReportPicture {
  std::string file;  // the file name inside the folder, "0001-mode-03h.png"
  int width = 0, height = 0;
  TextChunks texts;  // every tEXt chunk, in file order
  /// The value of the chunk `key`, empty when the picture has none.
  std::string text(std::string_view key) const;
};

/// The run's own chunks, the same on every picture of a run: "Controller"
/// ("id C0h, 2048 KB"), "Monitor Type" ("5 VESA (GC 12h = 53h)"), "Refresh"
/// (GC 13h and the four choices in words), "Command line" and "Date".
struct RunFacts {
  uint8_t id = 0;
  size_t memory_kb = 0;
  uint8_t gc12 = 0, gc13 = 0;
  std::string command_line;  // "vtu --snapshots=shots M5 autotest 0"
  std::string date;          // "2026-12-20 10:01:15 UTC"
};
TextChunks run_chunks(const RunFacts& facts);

/// The "Hold" chunk of a wait: "key" for a key, "N s" for a wait of N
/// seconds on the clock.
std::string hold_text(bool key, int seconds);

/// The chunks a run adds to the picture of a wait that begins now: "Hold"
/// (a clock wait lasts `delay` seconds, the program's), then run_chunks of `m`.
TextChunks picture_chunks(emu::Machine& m, emu::WaitKind kind, int delay, const std::string& command_line,
                          const std::string& date);
/// The time now as "2026-12-20 10:01:15 UTC".
std::string utc_date_text();

/// The Monitor Type of GC 12h bits 4-7 in words: "5 VESA".
std::string monitor_type_words(uint8_t gc12);
/// The four refresh choices of GC 13h: "640x480 60 Hz, 800x600 56 Hz, ...".
std::string refresh_words(uint8_t gc13);

/// The command line as one line of printable ASCII: words joined by blanks,
/// a word with a blank or quote in single quotes, other bytes as \xNN.
std::string command_line_text(const std::vector<std::string>& words);

/// Inserts tEXt chunks into PNG bytes, before IEND. False when `png` is not
/// a PNG.
bool add_png_texts(std::string* png, const TextChunks& texts);

/// Reads the size and the tEXt chunks of a PNG file (nothing is decoded).
bool read_report_picture(const std::filesystem::path& file, ReportPicture* out, std::string* error);

/// The page, self-contained: no script, no outside resource.
std::string report_html(const std::filesystem::path& dir, const std::vector<ReportPicture>& pictures);

/// Writes `bytes` to `path` through a temporary file and a rename. On
/// failure *status is 73 (cannot create) or 74 (cannot write).
bool write_report_file(const std::filesystem::path& path, const std::string& bytes, int* status,
                       std::string* error, const char* what = "the report page");

/// The numbered pictures of `dir` ("NNNN-....png"), in number order.
std::vector<std::filesystem::path> numbered_pictures(const std::filesystem::path& dir);

/// Builds DIR/index.html from the pictures in DIR. Returns 0, or 66 when DIR
/// is not a folder, 73/74 when the page cannot be written.
int rebuild_report(const std::filesystem::path& dir, std::string* error);

/// The page of a run: opened on the snapshot folder (taking in the pictures
/// already there), then told of every picture written; the page is
/// rewritten each time.
class ReportWriter {
 public:
  bool open(const std::filesystem::path& dir, int* status, std::string* error);
  /// A picture was written as `file` in the folder, with these tEXt chunks.
  bool add(const std::string& file, int width, int height, const TextChunks& texts, int* status,
           std::string* error);

 private:
  std::filesystem::path dir_;
  std::vector<ReportPicture> pictures_;
};

}  // namespace host
