// The report page of a snapshot folder: DIR/index.html, a card per picture
// with its mode, timing, the monitor's verdict and how the screen was held,
// under a header that leads to the pictures out of range and names the
// machine, the monitor's ranges, the Monitor Type and the runs.
//
// Everything on the page comes from the pictures' tEXt chunks (and the text
// dumps beside them), so the page a run writes as it goes and the one
// `vtu-pc report DIR` builds from the files are the same bytes.
//
// The cards come first in the file and the header after them (the style
// shows it on top), so that a run adds a picture by writing its card and a
// new header over the old header: the page is whole after every picture,
// however many the folder holds.
#pragma once
#include <filesystem>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "emu/frame.h"
#include "emu/machine.h"

namespace host {

using TextChunks = std::vector<std::pair<std::string, std::string>>;

/// What the page shows of one picture.
struct ReportPicture {
  std::string file;       // the file name inside the folder, "0001-mode-03h.png"
  std::string text_file;  // its text dump beside it, "0001-mode-03h.txt"; empty when none
  int width = 0, height = 0;
  TextChunks texts;  // every tEXt chunk, in file order
  /// The value of the chunk `key`, empty when the picture has none.
  const std::string& text(std::string_view key) const;
};

/// What the page's header tells of its pictures, kept up as they come.
struct ReportSummary {
  struct Run {  // pictures in a row with the same date and command line
    std::string date, command;
    int pictures = 0;
  };
  struct Failing {  // a mode out of range: its first card and those after
    std::string mode;
    std::vector<size_t> cards;
    std::string line;  // the summary's line of its first card, to its end
  };
  size_t pictures = 0;
  int out_of_range = 0;
  std::set<std::string> modes;
  std::vector<Run> runs;
  std::vector<Failing> failing;
  ReportPicture last;     // the facts of the last picture (the machine as it found it)
  std::string last_file;  // its file
  void add(const ReportPicture& picture);
};

/// The run's own chunks, the same on every picture of a run: "Controller"
/// ("id C0h, 2048 KB"), "Monitor Type" ("5 VESA (GC 12h = 53h)"), "Refresh"
/// (GC 13h and the four choices in words), "Monitor ranges" (what the
/// monitor on the cable syncs to, when known), "Command line" and "Date".
struct RunFacts {
  uint8_t id = 0;
  size_t memory_kb = 0;
  uint8_t gc12 = 0, gc13 = 0;
  std::string monitor_ranges;  // "H 30.5-32.5 kHz, V 50-72 Hz, no interlace"; empty: not told
  std::string command_line;    // "vtu --snapshots=shots M5 autotest 0"
  std::string date;            // "2026-12-20 10:01:15 UTC"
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

/// The name of Monitor Type 0-15: "VESA", "not set" (0), "not defined" (8 up).
std::string monitor_type_name(int type);
/// The refresh that GC 13h chooses for an extended mode of `resolution`
/// ("72 Hz", "87 Hz interlaced"); empty for a resolution it has no choice for.
std::string programmed_refresh(uint8_t gc13, std::string_view resolution);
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

/// Reads the size and the tEXt chunks of a PNG file (nothing is decoded,
/// the picture data is skipped unread).
bool read_report_picture(const std::filesystem::path& file, ReportPicture* out, std::string* error);

/// The page, self-contained: no script, no outside resource. It is
/// report_page_start, a report_card for each picture, then report_page_end.
std::string report_html(const std::filesystem::path& dir, const std::vector<ReportPicture>& pictures);
/// Up to the first card.
std::string report_page_start(const std::filesystem::path& dir);
/// The card of `picture`, the index-th (from 0) of the page.
std::string report_card(const ReportPicture& picture, size_t index);
/// After the last card: the header, which reads every picture.
std::string report_page_end(const std::vector<ReportPicture>& pictures);
std::string report_page_end(const ReportSummary& summary);
/// What the header keeps of its summary (it rides on the page), and that
/// read back.
std::string summary_record(const ReportSummary& summary);
bool parse_summary_record(std::string_view record, ReportSummary* out);
/// What a page holds where its cards end and its header begins.
extern const char* const kEndOfCards;
/// The summary of a page that report_html wrote for `dir`, and where its
/// header begins; false when `html` is not such a page, whole.
bool read_report_end(const std::string& html, const std::filesystem::path& dir, ReportSummary* summary,
                     size_t* cards_end);

/// Writes `bytes` to `path` through a temporary file and a rename. On
/// failure *status is 73 (cannot create) or 74 (cannot write).
bool write_report_file(const std::filesystem::path& path, const std::string& bytes, int* status, std::string* error,
                       const char* what = "the report page");

/// The numbered pictures of `dir` ("NNNN-....png"), in number order.
std::vector<std::filesystem::path> numbered_pictures(const std::filesystem::path& dir);

/// Builds DIR/index.html from the pictures in DIR. Returns 0, or 66 when DIR
/// is not a folder, 73/74 when the page cannot be written.
int rebuild_report(const std::filesystem::path& dir, std::string* error);

/// The page of a run: opened on the snapshot folder (taking in the pictures
/// already there: from the page's own summary when it is whole and has a
/// card for each of them, else from their files), then told of every
/// picture written. Each picture writes its card and the header in place of
/// the old header, in one write.
class ReportWriter {
 public:
  ReportWriter() = default;
  ~ReportWriter();
  ReportWriter(const ReportWriter&) = delete;
  ReportWriter& operator=(const ReportWriter&) = delete;

  bool open(const std::filesystem::path& dir, int* status, std::string* error);
  /// A picture was written as `file` in the folder, with these tEXt chunks
  /// (and its text dump `text_file` beside it, when not empty).
  bool add(const std::string& file, int width, int height, const TextChunks& texts, int* status, std::string* error,
           const std::string& text_file = "");

 private:
  // The page written whole from `pictures`, in one step.
  bool write_whole(const std::vector<ReportPicture>& pictures, int* status, std::string* error);
  std::filesystem::path dir_;
  ReportSummary summary_;  // of the pictures on the page
  int fd_ = -1;            // the page, open for the cards to come
  size_t cards_end_ = 0;   // where the header begins
  size_t size_ = 0;        // the page's length
  std::string end_;        // the header as it stands after the cards
};

}  // namespace host
