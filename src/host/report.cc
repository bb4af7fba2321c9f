/*
 * Turns a folder of numbered PNG snapshots into one HTML page and keeps the facts that page shows
 * inside the pictures as tEXt chunks. On the way out, picture_chunks reads the machine's state and
 * add_png_texts splices the resulting pairs into finished PNG bytes. On the way back,
 * read_report_picture recovers the pairs, and report_html looks them up by exact key to build the
 * header and one card a picture. rebuild_report makes the page from the folder alone, while
 * ReportWriter reads the folder once in open and then appends to its list in add. Both write the
 * page through write_report_file, which replaces the old one by a rename.
 */
#include "host/report.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <set>
#include <ctime>

#include "base/files.h"
#include "base/text.h"
#include "common/program_values.h"
#include "emu/q5820.h"
#include "host/machine_dir.h"

namespace host {

namespace fs = std::filesystem;

namespace {

// These equal EX_NOINPUT, EX_CANTCREAT and EX_IOERR of sysexits.h. rebuild_report returns them,
// and write_report_file hands the last two back through its status pointer.
constexpr int STATUS_NO_INPUT = 66;
constexpr int STATUS_CANNOT_CREATE = 73;
constexpr int STATUS_IO_ERROR = 74;

// Indexed by the high four bits of GC 12h, so the order is fixed. Only 0 to 7 have a name;
// monitor_type_words checks the bound.
const char* const type_names[] = {"not set", "VGA",  "8514",          "Multi_Scan",
                                  "Multifrequency", "VESA", "Extended VESA", "Advanced"};

// One two-bit field of GC 13h: shift is the position of its low bit, and values is indexed by the
// field. A null value, like field value 3, which has no slot, is reported as not defined.
struct RefreshChoice {
  const char* resolution;
  int shift;
  const char* values[3];
};
constexpr RefreshChoice refresh_choices[] = {
    {"640x480", 4, {"60 Hz", "72 Hz", nullptr}},
    {"800x600", 2, {"56 Hz", "60 Hz", "72 Hz"}},
    {"1024x768", 0, {"87 Hz interlaced", "60 Hz", "72 Hz"}},
    {"1280x1024", 6, {"85 Hz interlaced", "60 Hz", nullptr}},
};

// The colours of each mode the program shows, the controller's own numbers
// of the VESA modes included.
struct ModeColours {
  uint16_t mode;
  const char* colours;
};
// colours_of scans the whole table, so the order of entries does not matter. report_html puts
// these strings into the page unescaped, so they must not contain markup characters.
constexpr ModeColours mode_colours[] = {
    {0x00, "16 colours, text"}, {0x01, "16 colours, text"}, {0x02, "16 colours, text"},
    {0x03, "16 colours, text"}, {0x04, "4 colours"},        {0x05, "4 colours"},
    {0x06, "2 colours"},        {0x07, "mono text"},        {0x0D, "16 colours"},
    {0x0E, "16 colours"},       {0x0F, "mono"},             {0x10, "16 colours"},
    {0x11, "2 colours"},        {0x12, "16 colours"},       {0x13, "256 colours"},
    {0x50, "16 colours, text"}, {0x51, "16 colours, text"}, {0x52, "16 colours, text"},
    {0x101, "256 colours"},     {0x54, "256 colours"},      {0x102, "16 colours"},
    {0x56, "16 colours"},       {0x103, "256 colours"},     {0x57, "256 colours"},
    {0x104, "16 colours"},      {0x59, "16 colours"},       {0x105, "256 colours"},
    {0x5A, "256 colours"},      {0x106, "16 colours"},      {0x5B, "16 colours"},
    {0x107, "256 colours"},     {0x5E, "256 colours"},      {0x110, "32K colours"},
    {0x70, "32K colours"},      {0x111, "64K colours"},     {0x71, "64K colours"},
    {0x112, "16.8M colours"},   {0x72, "16.8M colours"},    {0x113, "32K colours"},
    {0x73, "32K colours"},      {0x114, "64K colours"},     {0x74, "64K colours"},
    {0x115, "16.8M colours"},   {0x75, "16.8M colours"},    {0x116, "32K colours"},
    {0x76, "32K colours"},      {0x117, "64K colours"},     {0x77, "64K colours"},
};

// Takes the form mode_name writes: upper-case hex digits and a final "h". "105h" goes through 1
// and 0x10 to 0x105 and gives "256 colours". Returns null for an empty text, a lower-case digit or
// a mode the table lacks, and the card then leaves the colours out.
const char* colours_of(const std::string& mode_text) {
  if (mode_text.size() < 2 || mode_text.back() != 'h') return nullptr;
  unsigned value = 0;
  for (size_t i = 0; i + 1 < mode_text.size(); ++i) {
    const char c = mode_text[i];
    int d = c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
    // The limit is tested before the multiplication, so value can reach 0xFFFF at most, which is
    // the range of ModeColours::mode, and long input cannot wrap round to a listed mode.
    if (d < 0 || value > 0xFFF) return nullptr;
    value = value * 16 + static_cast<unsigned>(d);
  }
  for (const ModeColours& m : mode_colours)
    if (m.mode == value) return m.colours;
  return nullptr;
}

// Text of a chunk as UTF-8 (tEXt is Latin-1).
std::string latin1_to_utf8(std::string_view s) {
  std::string out;
  for (char c : s) {
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x80) {
      out += c;
    } else {
      // Latin-1 codes equal the first 256 Unicode code points, so two bytes are enough: 0xE9
      // becomes 0xC3 0xA9.
      out += static_cast<char>(0xC0 | (u >> 6));
      out += static_cast<char>(0x80 | (u & 0x3F));
    }
  }
  return out;
}

// Both quote characters are replaced too, so the result fits attribute values as well as text.
// Bytes of multi-byte UTF-8 characters match none of the cases and pass unchanged.
std::string escape_html(std::string_view s) {
  std::string out;
  for (char c : s) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out += c;
    }
  }
  return out;
}

// A file name as a relative URL: every byte but letters, digits and "._-"
// percent-encoded, so "#", "?" or "%" in a name still name the file.
std::string url_of_file(std::string_view name) {
  std::string out;
  for (char c : name) {
    const auto u = static_cast<unsigned char>(c);
    if ((u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || c == '.' ||
        c == '_' || c == '-') {
      out += c;
    } else {
      // Exactly "%", two hex digits and the terminator; u is unsigned, so a byte above 0x7F cannot
      // print as a longer, sign-extended number.
      char buf[4];
      std::snprintf(buf, sizeof buf, "%%%02X", u);
      out += buf;
    }
  }
  return out;
}

// Chunk lengths, CRCs and the IHDR sizes are big-endian in PNG. Each byte is widened to uint32_t
// before its shift, because a promoted int could overflow its sign bit at 24. The caller
// guarantees four readable bytes.
uint32_t be32(const unsigned char* p) {
  return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | uint32_t{p[3]};
}

void put_be32(std::string* out, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) *out += static_cast<char>((v >> shift) & 0xFF);
}

constexpr unsigned char png_signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

// Tests for the exact ending that text_chunks gives a frame in range, so the two wordings must
// change together. The monitor's name in front does not matter, and an empty chunk yields false.
bool is_in_range(const std::string& monitor_chunk) {
  return monitor_chunk.ends_with(": in range");
}

// "VGA: Out of range ..." -> "VGA", "Out of range ...".
std::pair<std::string, std::string> split_verdict(const std::string& monitor_chunk) {
  // The first separator decides, so later ": " pairs stay in the verdict. With no separator the
  // whole text is the verdict and the monitor name is empty.
  const size_t colon = monitor_chunk.find(": ");
  if (colon == std::string::npos) return {"", monitor_chunk};
  return {monitor_chunk.substr(0, colon), monitor_chunk.substr(colon + 2)};
}

// The class names here (facts, cards, card, out, verdict, counts, out-count) are those report_html
// emits; rename them in both places. Card pictures are stretched to 4:3 whatever their pixel size,
// since modes differ in pixel shape. Print drops the card backgrounds but keeps the thick border
// that marks a card out of range.
const char* const page_style = R"(
:root { color-scheme: light; font-family: system-ui, sans-serif; line-height: 1.4; }
body { margin: 0 auto; padding: 1rem; max-width: 80rem; color: #111; background: #fff; }
h1 { font-size: 1.5rem; margin: 0 0 .75rem; }
dl.facts { display: grid; grid-template-columns: max-content 1fr; gap: .25rem 1rem; margin: 0 0 1rem; }
dl.facts dt { font-weight: 600; }
dl.facts dd { margin: 0; overflow-wrap: anywhere; }
dl.facts ul { margin: 0; padding-left: 1.1rem; }
code { font-family: ui-monospace, monospace; font-size: .95em; }
ol.cards { list-style: none; margin: 0; padding: 0; display: grid;
           grid-template-columns: repeat(auto-fill, minmax(15rem, 1fr)); gap: 1rem; }
.card { border: 1px solid #bbb; border-radius: .4rem; padding: .5rem; background: #fafafa;
        break-inside: avoid; page-break-inside: avoid; }
.card.out { border: 3px solid #c00; background: #fff0f0; }
.card img { display: block; width: 100%; height: auto; aspect-ratio: 4 / 3; object-fit: fill;
            image-rendering: pixelated; background: #000; }
.card h2 { font-size: 1.05rem; margin: .4rem 0 .2rem; }
.card p { margin: .1rem 0; font-size: .9rem; }
.verdict { font-weight: 600; color: #060; }
.out .verdict { color: #b00; }
.counts .out-count { color: #b00; font-weight: 600; }
@media (max-width: 30rem) {
  dl.facts { grid-template-columns: 1fr; }
  dl.facts dd { margin-bottom: .3rem; }
}
@media print {
  body { max-width: none; padding: 0; font-size: 10pt; }
  ol.cards { grid-template-columns: repeat(3, 1fr); gap: .4rem; }
  .card { background: none; }
  .card.out { background: none; }
  a { color: inherit; text-decoration: none; }
}
)";

// "56.82 kHz, 70.23 Hz, 80.000 MHz" -> "80.000 MHz pixel clock, H 56.82 kHz,
// V 70.23 Hz"; anything else as it is.
std::string rates_in_words(const std::string& rates) {
  const size_t a = rates.find(", ");
  // A missing first separator is passed on as npos, so the single test below covers both. In the
  // example above, a is 9 and b is 19, and the middle part is the 8 characters from 11. An "
  // interlaced" after the vertical rate holds no comma and so stays with it.
  const size_t b = a == std::string::npos ? a : rates.find(", ", a + 2);
  if (b == std::string::npos) return rates;
  return rates.substr(b + 2) + " pixel clock, H " + rates.substr(0, a) + ", V " +
         rates.substr(a + 2, b - a - 2);
}

}  // namespace

// The first match wins when a key occurs twice. A missing key and an empty value look the same to
// the caller, and report_html treats both as not recorded.
std::string ReportPicture::text(std::string_view key) const {
  for (const auto& [k, v] : texts)
    if (k == key) return v;
  return {};
}

// The type is the high nibble: 0x50 gives "5 VESA", and 0x80 gives "8 not defined".
std::string monitor_type_words(uint8_t gc12) {
  const int type = gc12 >> 4;
  return std::to_string(type) + " " + (type <= 7 ? type_names[type] : "not defined");
}

// Example: 0x51 holds the fields 1, 1, 0, 1 from the top bits down, which gives "640x480 72 Hz,
// 800x600 56 Hz, 1024x768 60 Hz, 1280x1024 60 Hz". The output follows the table's order, not the
// order of the bits.
std::string refresh_words(uint8_t gc13) {
  std::string out;
  for (const RefreshChoice& c : refresh_choices) {
    const int v = (gc13 >> c.shift) & 3;
    if (!out.empty()) out += ", ";
    out += c.resolution;
    out += ' ';
    out += v < 3 && c.values[v] ? c.values[v] : "not defined (" + std::to_string(v) + ")";
  }
  return out;
}

// report_html compares with the exact word "key" to print "until a key"; other text is shown as it
// stands.
std::string hold_text(bool key, int seconds) { return key ? "key" : std::to_string(seconds) + " s"; }

// The keys are the names report_html asks for, so a changed spelling here shows up there as "not
// recorded", also for pictures already saved under the old key.
TextChunks run_chunks(const RunFacts& f) {
  return {{"Controller", "id " + base::hex(f.id & 0xFF, 2) + "h, " + std::to_string(f.memory_kb) + " KB"},
          {"Monitor Type", monitor_type_words(f.gc12) + " (GC 12h = " + base::hex(f.gc12 & 0xFF, 2) + "h)"},
          {"Refresh", "GC 13h = " + base::hex(f.gc13 & 0xFF, 2) + "h: " + refresh_words(f.gc13)},
          {"Command line", f.command_line},
          {"Date", f.date}};
}

// The registers are read at the time of the call, so each picture records the settings then in
// force. The page header uses those of the last picture. Mode, Timing and Monitor are not among
// these chunks; they come from text_chunks.
TextChunks picture_chunks(emu::Machine& m, emu::WaitKind kind, const std::string& command_line,
                          const std::string& date) {
  using B = emu::Q5820::Block;
  RunFacts f;
  f.id = m.straps().id;
  f.memory_kb = installed_vram(m.straps().memory) / 1024;
  f.gc12 = m.vga().reg(B::gc, 0x12);
  f.gc13 = m.vga().reg(B::gc, 0x13);
  f.command_line = command_line;
  f.date = date;
  // The program's only clock wait is the hold of a test screen, for its delay.
  TextChunks chunks{{"Hold", hold_text(kind == emu::WaitKind::key, vtu::run_options.delay)}};
  for (auto& c : run_chunks(f)) chunks.push_back(std::move(c));
  return chunks;
}

// report_html separates runs by this text together with the command line. A run therefore has to
// take the time once and pass the same string for all its pictures, or it would be split into
// several runs.
std::string utc_date_text() {
  const std::time_t now = std::time(nullptr);
  std::tm tm{};
  gmtime_r(&now, &tm);
  char buf[40];
  std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S UTC", &tm);
  return buf;
}

// The result is printable ASCII only, so it fits a tEXt value, which is Latin-1 and may hold no
// NUL. An empty word becomes '', and the word it's becomes 'it\x27s'.
std::string command_line_text(const std::vector<std::string>& words) {
  std::string out;
  for (const std::string& w : words) {
    if (!out.empty()) out += ' ';
    const bool quote = w.empty() || w.find_first_of(" \t'\"") != std::string::npos;
    if (quote) out += '\'';
    for (char c : w) {
      const auto u = static_cast<unsigned char>(c);
      // The backslash is escaped as well, so a \x sequence in the result always stands for one
      // byte of the input.
      if (u < 0x20 || u >= 0x7F || c == '\\') {
        char buf[8];
        std::snprintf(buf, sizeof buf, "\\x%02X", u);
        out += buf;
      } else if (c == '\'') {
        out += "\\x27";
      } else {
        out += c;
      }
    }
    if (quote) out += '\'';
  }
  return out;
}

// Returns false and leaves the bytes untouched unless they start with the PNG signature and end
// exactly with IEND; bytes after IEND make it fail. The caller must supply keys that PNG allows (1
// to 79 Latin-1 characters) and values without NUL, as neither is checked.
bool add_png_texts(std::string* png, const TextChunks& texts) {
  // IEND is the last chunk: 12 bytes, length 0.
  if (png->size() < 8 + 12 || std::memcmp(png->data(), png_signature, 8) != 0) return false;
  const size_t iend = png->size() - 12;
  if (png->compare(iend + 4, 4, "IEND") != 0) return false;
  std::string chunks;
  for (const auto& [key, value] : texts) {
    // The chunk type and the data are built as one string because the CRC covers both, while the
    // length field counts the data alone, hence the 4 taken off. "Hold" with "5 s" makes a body of
    // 12 bytes and a length of 8.
    std::string body = "tEXt" + key;
    body += '\0';
    body += value;
    put_be32(&chunks, static_cast<uint32_t>(body.size() - 4));
    chunks += body;
    put_be32(&chunks, static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(body.data()),
                                                  static_cast<uInt>(body.size()))));
  }
  // A single insertion after all chunks are built keeps the given order and leaves IEND last, as
  // PNG requires.
  png->insert(iend, chunks);
  return true;
}

// Only the signature decides between success and failure: a picture cut short after it still
// returns true with whatever was read up to there. CRCs are not checked. On failure *out stays as
// it was, which read_folder relies on.
bool read_report_picture(const fs::path& file, ReportPicture* out, std::string* error) {
  std::string bytes;
  const bool opened = base::read_file(file, &bytes);
  ReportPicture p;
  p.file = file.filename().string();
  const auto* b = reinterpret_cast<const unsigned char*>(bytes.data());
  if (!opened || bytes.size() < 8 || std::memcmp(b, png_signature, 8) != 0) {
    *error = file.string() + ": not a PNG picture";
    return false;
  }
  size_t at = 8;
  // A chunk takes at least 12 bytes: length, type and CRC. This condition also keeps the
  // subtraction in the length check from going below zero.
  while (at + 12 <= bytes.size()) {
    const uint32_t length = be32(b + at);
    // Compared by subtraction, so a huge length from a damaged file cannot overflow a sum. Past
    // this line the data and its CRC lie within bytes.
    if (length > bytes.size() - at - 12) break;  // cut short
    const std::string type = bytes.substr(at + 4, 4);
    const std::string_view data(bytes.data() + at + 8, length);
    if (type == "IHDR" && length >= 8) {
      p.width = static_cast<int>(be32(b + at + 8));
      p.height = static_cast<int>(be32(b + at + 12));
    } else if (type == "tEXt") {
      const size_t nul = data.find('\0');
      if (nul != std::string_view::npos)
        p.texts.emplace_back(latin1_to_utf8(data.substr(0, nul)), latin1_to_utf8(data.substr(nul + 1)));
    } else if (type == "IEND") {
      break;
    }
    at += 12 + length;
  }
  *out = std::move(p);
  return true;
}

// Text taken from the pictures or the folder name goes through escape_html, and file names in
// links through url_of_file; additions to the page must do the same. The links are bare names, so
// the page has to lie in the folder of the pictures. An empty list still gives a full page without
// cards.
std::string report_html(const fs::path& dir, const std::vector<ReportPicture>& pictures) {
  // The header: the machine as the last picture found it, and every run.
  const ReportPicture* last = pictures.empty() ? nullptr : &pictures.back();
  auto fact = [&](std::string_view key) {
    std::string v = last ? last->text(key) : std::string();
    return v.empty() ? std::string("not recorded") : v;
  };
  std::set<std::string> modes;
  int out_of_range = 0;
  for (const ReportPicture& p : pictures) {
    if (!p.text("Mode").empty()) modes.insert(p.text("Mode"));
    if (!is_in_range(p.text("Monitor"))) ++out_of_range;
  }
  struct Run {
    std::string date, command;
    int pictures = 0;
  };
  std::vector<Run> runs;
  for (const ReportPicture& p : pictures) {
    Run r{p.text("Date"), p.text("Command line"), 1};
    // Only the latest run is compared, so the pictures of a run must be adjacent. They are, as the
    // list follows the picture numbers.
    if (!runs.empty() && runs.back().date == r.date && runs.back().command == r.command)
      ++runs.back().pictures;
    else
      runs.push_back(r);
  }
  std::string monitor = last ? split_verdict(last->text("Monitor")).first : std::string();
  if (monitor.empty()) monitor = "not recorded";

  std::string h;
  h += "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n";
  h += "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n";
  // A path with a trailing slash has an empty filename, so for "out/shots/" the name comes from
  // the parent path "out/shots" and is "shots".
  const std::string folder = dir.filename().empty() ? dir.parent_path().filename().string()
                                                    : dir.filename().string();
  h += "<title>Q5820 test report: " + escape_html(folder) + "</title>\n";
  h += "<style>" + std::string(page_style) + "</style>\n</head>\n<body>\n<header>\n";
  h += "<h1>Q5820 test report</h1>\n<dl class=\"facts\">\n";
  h += "<dt>Controller</dt><dd>Q5820, " + escape_html(fact("Controller")) + "</dd>\n";
  h += "<dt>Monitor on the cable</dt><dd>" + escape_html(monitor) + "</dd>\n";
  h += "<dt>Monitor Type</dt><dd>" + escape_html(fact("Monitor Type")) + "</dd>\n";
  h += "<dt>Refresh</dt><dd>" + escape_html(fact("Refresh")) + "</dd>\n";
  h += std::string("<dt>") + (runs.size() > 1 ? "Runs" : "Run") + "</dt><dd>";
  if (runs.empty()) {
    h += "no pictures yet";
  } else {
    h += "<ul>\n";
    for (const Run& r : runs) {
      h += "<li>" + escape_html(r.date.empty() ? "date not recorded" : r.date) + ": <code>" +
           escape_html(r.command.empty() ? "command line not recorded" : r.command) + "</code> (" +
           std::to_string(r.pictures) + (r.pictures == 1 ? " picture" : " pictures") + ")</li>\n";
    }
    h += "</ul>";
  }
  h += "</dd>\n";
  h += "<dt>Counts</dt><dd class=\"counts\">" + std::to_string(pictures.size()) +
       (pictures.size() == 1 ? " picture, " : " pictures, ") + std::to_string(modes.size()) +
       (modes.size() == 1 ? " mode" : " modes") + " tested, <span" +
       (out_of_range ? " class=\"out-count\"" : "") + ">" + std::to_string(out_of_range) +
       " out of range</span></dd>\n";
  h += "</dl>\n</header>\n<main>\n<ol class=\"cards\">\n";
  for (const ReportPicture& p : pictures) {
    const std::string mode = p.text("Mode");
    const std::string timing = p.text("Timing");
    const std::string monitor_chunk = p.text("Monitor");
    const bool in_range = is_in_range(monitor_chunk);
    const std::string verdict = split_verdict(monitor_chunk).second;
    const std::string hold = p.text("Hold");
    // "1024x768, 56.82 kHz, 70.23 Hz, 80.000 MHz": the resolution first.
    std::string resolution = timing.substr(0, timing.find(", "));
    // The separator is tested first because npos + 2 wraps round to 1 and would return most of the
    // text. Without a separator the whole text counts as the resolution and the rates stay empty.
    std::string rates = timing.find(", ") == std::string::npos ? "" : timing.substr(timing.find(", ") + 2);
    // Falls back on the size from the PNG header when the picture carries no Timing chunk.
    if (resolution.empty()) resolution = std::to_string(p.width) + "x" + std::to_string(p.height);
    const char* colours = colours_of(mode);
    const std::string alt = "Mode " + (mode.empty() ? std::string("?") : mode) + ", " + resolution;
    h += std::string("<li class=\"card") + (in_range ? "" : " out") + "\">\n";
    // url_of_file leaves only letters, digits and "._-%", so its result needs no further escaping
    // inside the attribute.
    h += "<a href=\"" + url_of_file(p.file) + "\"><img src=\"" + url_of_file(p.file) + "\" alt=\"" +
         escape_html(alt) + "\" width=\"" + std::to_string(p.width) + "\" height=\"" +
         std::to_string(p.height) + "\"></a>\n";
    h += "<h2>Mode " + escape_html(mode.empty() ? "not recorded" : mode) + "</h2>\n";
    h += "<p>" + escape_html(resolution) + (colours ? ", " + std::string(colours) : "") + "</p>\n";
    h += "<p>" + escape_html(rates.empty() ? "timing not recorded" : rates_in_words(rates)) + "</p>\n";
    h += "<p class=\"verdict\">" +
         escape_html(monitor_chunk.empty() ? "verdict not recorded" : in_range ? "In range" : verdict) +
         "</p>\n";
    h += "<p>Held: " + escape_html(hold.empty() ? "not recorded" : hold == "key" ? "until a key" : hold) +
         "</p>\n";
    h += "<p><small>" + escape_html(p.file) + "</small></p>\n</li>\n";
  }
  h += "</ol>\n</main>\n</body>\n</html>\n";
  return h;
}

// Writes to a temporary file and renames it over path, so a browser that reloads meanwhile reads
// either the old page or the new one, and a failure leaves the old one in place. *status and
// *error are set on failure only: 73 when the file cannot be created or replaced, 74 when writing
// or closing it fails.
bool write_report_file(const fs::path& path, const std::string& bytes, int* status, std::string* error,
                       const char* what) {
  // The temporary file lies beside the target because rename cannot cross file systems. mkstemp
  // overwrites the six X characters in this string, which then holds the real name.
  std::string temp = path.string() + ".XXXXXX";
  const int fd = ::mkstemp(temp.data());
  if (fd < 0) {
    *error = path.string() + ": cannot create " + what + " (" + std::strerror(errno) + ")";
    *status = STATUS_CANNOT_CREATE;
    return false;
  }
  // mkstemp makes the file private; the page is for sharing, as the umask allows.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  ::fchmod(fd, 0666 & ~mask);
  bool ok = true;
  int why = 0;
  if (!base::write_all(fd, bytes)) {
    ok = false;
    // errno is saved at once, since the close and unlink that follow may change it.
    why = errno;
  }
  // The descriptor is closed even after a failed write. An error of close counts too, as some file
  // systems report a lost write only here, but it does not hide an earlier one.
  if (::close(fd) != 0 && ok) {
    ok = false;
    why = errno;
  }
  if (!ok) {
    ::unlink(temp.c_str());
    *error = path.string() + ": cannot write " + what + " (" + std::strerror(why) + ")";
    *status = STATUS_IO_ERROR;
    return false;
  }
  if (::rename(temp.c_str(), path.c_str()) != 0) {
    why = errno;
    ::unlink(temp.c_str());
    *error = path.string() + ": cannot replace " + what + " (" + std::strerror(why) + ")";
    *status = STATUS_CANNOT_CREATE;
    return false;
  }
  return true;
}

// Lists regular files named with 1 to 9 digits, a "-" and the ending ".png", ordered by number:
// "2-" comes before "10-", which sorting by name would reverse. Equal numbers are ordered by path.
// A folder that cannot be read gives an empty list, not an exception.
std::vector<fs::path> numbered_pictures(const fs::path& dir) {
  std::vector<std::pair<long, fs::path>> found;
  std::error_code ec;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    size_t digits = 0;
    while (digits < name.size() && digits < 9 && name[digits] >= '0' && name[digits] <= '9') ++digits;
    // The digit count stops at 9 so that stol fits even a 32-bit long. With a tenth digit the next
    // character is not "-", and the file is skipped.
    if (digits == 0 || digits >= name.size() || name[digits] != '-' || !name.ends_with(".png")) continue;
    // A separate error code, so that one entry whose type cannot be read is skipped without ending
    // the loop, which stops on ec.
    std::error_code type_ec;
    if (!it->is_regular_file(type_ec)) continue;
    found.emplace_back(std::stol(name.substr(0, digits)), it->path());
  }
  std::sort(found.begin(), found.end());
  std::vector<fs::path> out;
  for (auto& f : found) out.push_back(std::move(f.second));
  return out;
}

namespace {
std::vector<ReportPicture> read_folder(const fs::path& dir) {
  std::vector<ReportPicture> pictures;
  for (const fs::path& file : numbered_pictures(dir)) {
    ReportPicture p;
    std::string why;
    if (!read_report_picture(file, &p, &why)) p.file = file.filename().string();  // a card all the same
    pictures.push_back(std::move(p));
  }
  return pictures;
}
}  // namespace

// Returns 0 or the exit status. It uses nothing but the folder, so a page that was lost or is out
// of date can be made again from the pictures.
int rebuild_report(const fs::path& dir, std::string* error) {
  std::error_code ec;
  if (!fs::is_directory(dir, ec)) {
    *error = dir.string() + ": not a snapshot folder";
    return STATUS_NO_INPUT;
  }
  int status = 0;
  if (!write_report_file(dir / "index.html", report_html(dir, read_folder(dir)), &status, error))
    return status;
  return 0;
}

// Loads the pictures already in the folder, so a new run extends the page of earlier ones, and
// writes the page at once. It must come before add, which relies on dir_ and the list set here.
bool ReportWriter::open(const fs::path& dir, int* status, std::string* error) {
  dir_ = dir;
  pictures_ = read_folder(dir);
  return write_report_file(dir_ / "index.html", report_html(dir_, pictures_), status, error);
}

// Appends without reading the PNG back, so texts should equal the chunks stored in the file;
// otherwise a later rebuild_report would show something else. The whole page is written anew each
// time. The picture stays in the list even if that fails, so the next successful call includes it.
bool ReportWriter::add(const std::string& file, int width, int height, const TextChunks& texts, int* status,
                       std::string* error) {
  ReportPicture p;
  p.file = file;
  p.width = width;
  p.height = height;
  p.texts = texts;
  pictures_.push_back(std::move(p));
  return write_report_file(dir_ / "index.html", report_html(dir_, pictures_), status, error);
}

}  // namespace host
