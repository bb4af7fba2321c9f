#include "host/outputs/report.h"

#include <sysexits.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <set>

#include "base/files.h"
#include "base/text.h"
#include "emu/ports.h"
#include "emu/q5820.h"
#include "host/core/byte_escape.h"
#include "host/core/quote.h"
#include "host/machine/machine_dir.h"

namespace host {

namespace fs = std::filesystem;

namespace {

const char* const kTypeNames[] = {"not set",        "VGA",  "8514",          "Multi_Scan",
                                  "Multifrequency", "VESA", "Extended VESA", "Advanced"};

struct RefreshChoice {
  const char* resolution;
  int shift;
  const char* values[3];
};
constexpr RefreshChoice kRefreshChoices[] = {
    {"640x480", 4, {"60 Hz", "72 Hz", nullptr}},
    {"800x600", 2, {"56 Hz", "60 Hz", "72 Hz"}},
    {"1024x768", 0, {"87 Hz interlaced", "60 Hz", "72 Hz"}},
    {"1280x1024", 6, {"85 Hz interlaced", "60 Hz", nullptr}},
};

// Text of a chunk as UTF-8 (tEXt is Latin-1).
std::string latin1_to_utf8(std::string_view s) {
  std::string out;
  for (char c : s) {
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x80) {
      out += c;
    } else {
      out += static_cast<char>(0xC0 | (u >> 6));
      out += static_cast<char>(0x80 | (u & 0x3F));
    }
  }
  return out;
}

uint32_t be32(const unsigned char* p) {
  return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | uint32_t{p[3]};
}

void put_be32(std::string* out, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) *out += static_cast<char>((v >> shift) & 0xFF);
}

constexpr unsigned char kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

}  // namespace

const std::string& ReportPicture::text(std::string_view key) const {
  static const std::string kNone;
  for (const auto& [k, v] : texts)
    if (k == key) return v;
  return kNone;
}

std::string monitor_type_name(int type) { return type >= 0 && type <= 7 ? kTypeNames[type] : "not defined"; }

std::string monitor_type_words(uint8_t gc12) {
  const int type = gc12 >> 4;
  return std::to_string(type) + " " + monitor_type_name(type);
}

std::string refresh_words(uint8_t gc13) {
  std::string out;
  for (const RefreshChoice& c : kRefreshChoices) {
    const int v = (gc13 >> c.shift) & 3;
    if (!out.empty()) out += ", ";
    out += c.resolution;
    out += ' ';
    out += v < 3 && c.values[v] ? c.values[v] : "not defined (" + std::to_string(v) + ")";
  }
  return out;
}

std::string programmed_refresh(uint8_t gc13, std::string_view resolution) {
  for (const RefreshChoice& c : kRefreshChoices) {
    if (resolution != c.resolution) continue;
    const int v = (gc13 >> c.shift) & 3;
    return v < 3 && c.values[v] ? c.values[v] : "not defined (" + std::to_string(v) + ")";
  }
  return {};
}

std::string hold_text(bool key, int seconds) { return key ? "key" : std::to_string(seconds) + " s"; }

TextChunks run_chunks(const RunFacts& f) {
  TextChunks chunks{{"Controller", "id " + base::hex(f.id & 0xFF, 2) + "h, " + std::to_string(f.memory_kb) + " KB"},
                    {"Monitor Type", monitor_type_words(f.gc12) + " (GC 12h = " + base::hex(f.gc12 & 0xFF, 2) + "h)"},
                    {"Refresh", "GC 13h = " + base::hex(f.gc13 & 0xFF, 2) + "h: " + refresh_words(f.gc13)}};
  if (!f.monitor_ranges.empty()) chunks.emplace_back("Monitor ranges", f.monitor_ranges);
  chunks.emplace_back("Command line", f.command_line);
  chunks.emplace_back("Date", f.date);
  return chunks;
}

TextChunks picture_chunks(emu::Machine& m, emu::WaitKind kind, int delay, const std::string& command_line,
                          const std::string& date) {
  using B = emu::Q5820::Block;
  RunFacts f;
  f.id = m.straps().id;
  f.memory_kb = installed_vram(m.straps().memory) / 1024;
  f.gc12 = m.vga().reg(B::kGc, emu::gc::kConfig);
  f.gc13 = m.vga().reg(B::kGc, emu::gc::kRefresh);
  f.monitor_ranges = m.straps().monitor_on_cable().describe_ranges();
  f.command_line = command_line;
  f.date = date;
  // The program's only clock wait is the hold of a test screen, for its delay.
  TextChunks chunks{{"Hold", hold_text(kind == emu::WaitKind::kKey, delay)}};
  for (auto& c : run_chunks(f)) chunks.push_back(std::move(c));
  return chunks;
}

std::string utc_date_text() {
  const std::time_t now = std::time(nullptr);
  std::tm tm{};
  gmtime_r(&now, &tm);
  char buf[40];
  std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S UTC", &tm);
  return buf;
}

namespace {

// Printable ASCII but for the backslash, which starts an escape, and the
// single quote, which ends a quoted word.
bool stays_in_command_line(unsigned char u) { return u >= 0x20 && u < 0x7F && u != '\\' && u != '\''; }

}  // namespace

std::string command_line_text(const std::vector<std::string>& words) {
  std::string out;
  for (const std::string& w : words) {
    if (!out.empty()) out += ' ';
    const bool quote = w.empty() || w.find_first_of(" \t'\"") != std::string::npos;
    if (quote) out += '\'';
    out += escape_bytes(w, stays_in_command_line, "\\x");
    if (quote) out += '\'';
  }
  return out;
}

bool add_png_texts(std::string* png, const TextChunks& texts) {
  // IEND is the last chunk: 12 bytes, length 0.
  if (png->size() < 8 + 12 || std::memcmp(png->data(), kPngSignature, 8) != 0) return false;
  const size_t iend = png->size() - 12;
  if (png->compare(iend + 4, 4, "IEND") != 0) return false;
  std::string chunks;
  for (const auto& [key, value] : texts) {
    std::string body = "tEXt" + key;
    body += '\0';
    body += value;
    put_be32(&chunks, static_cast<uint32_t>(body.size() - 4));
    chunks += body;
    put_be32(&chunks, static_cast<uint32_t>(
                          crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size()))));
  }
  png->insert(iend, chunks);
  return true;
}

namespace {

// Reads `size` bytes at `at`; false when the file holds fewer.
bool read_at(int fd, uint64_t at, size_t size, std::string* out) {
  out->resize(size);
  size_t got = 0;
  while (got < size) {
    const ssize_t n = ::pread(fd, out->data() + got, size - got, static_cast<off_t>(at + got));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    got += static_cast<size_t>(n);
  }
  return true;
}

// Writes all of `bytes` at `at`; false with *why (an errno) when not all went.
bool write_at(int fd, uint64_t at, std::string_view bytes, int* why) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::pwrite(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(at + done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      *why = n < 0 ? errno : ENOSPC;
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

bool read_report_picture(const fs::path& file, ReportPicture* out, std::string* error) {
  ReportPicture p;
  p.file = file.filename().string();
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  struct stat st {};
  std::string head;
  const bool opened = fd >= 0 && ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  if (!opened || !read_at(fd, 0, 8, &head) || std::memcmp(head.data(), kPngSignature, 8) != 0) {
    if (fd >= 0) ::close(fd);
    *error = shown_text(file.string()) + ": not a PNG picture";
    return false;
  }
  // Chunk by chunk, reading only the lengths and types, and the data of the
  // size and the texts: the picture data is stepped over.
  const uint64_t size = static_cast<uint64_t>(st.st_size);
  uint64_t at = 8;
  std::string header, data;
  while (at + 12 <= size && read_at(fd, at, 8, &header)) {
    const uint32_t length = be32(reinterpret_cast<const unsigned char*>(header.data()));
    if (length > size - at - 12) break;  // cut short
    const std::string_view type(header.data() + 4, 4);
    if (type == "IEND") break;
    if ((type == "IHDR" && length >= 8) || type == "tEXt") {
      if (!read_at(fd, at + 8, length, &data)) break;
      if (type == "IHDR") {
        const auto* b = reinterpret_cast<const unsigned char*>(data.data());
        p.width = static_cast<int>(be32(b));
        p.height = static_cast<int>(be32(b + 4));
      } else if (const size_t nul = data.find('\0'); nul != std::string::npos) {
        const std::string_view text(data);
        p.texts.emplace_back(latin1_to_utf8(text.substr(0, nul)), latin1_to_utf8(text.substr(nul + 1)));
      }
    }
    at += 12 + uint64_t{length};
  }
  ::close(fd);
  *out = std::move(p);
  return true;
}

bool write_report_file(const fs::path& path, const std::string& bytes, int* status, std::string* error,
                       const char* what) {
  std::string temp = path.string() + ".XXXXXX";
  const int fd = ::mkstemp(temp.data());
  if (fd < 0) {
    *error = shown_text(path.string()) + ": cannot create " + what + " (" + std::strerror(errno) + ")";
    *status = EX_CANTCREAT;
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
    why = errno;
  }
  if (::close(fd) != 0 && ok) {
    ok = false;
    why = errno;
  }
  if (!ok) {
    ::unlink(temp.c_str());
    *error = shown_text(path.string()) + ": cannot write " + what + " (" + std::strerror(why) + ")";
    *status = EX_IOERR;
    return false;
  }
  if (::rename(temp.c_str(), path.c_str()) != 0) {
    why = errno;
    ::unlink(temp.c_str());
    *error = shown_text(path.string()) + ": cannot replace " + what + " (" + std::strerror(why) + ")";
    *status = EX_CANTCREAT;
    return false;
  }
  return true;
}

std::vector<fs::path> numbered_pictures(const fs::path& dir) {
  // readdir itself: a folder of thousands of pictures is listed at every run.
  std::vector<std::pair<long, std::string>> found;
  DIR* d = ::opendir(dir.c_str());
  if (!d) return {};
  while (const dirent* e = ::readdir(d)) {
    const std::string_view name = e->d_name;
    size_t digits = 0;
    while (digits < name.size() && digits < 9 && name[digits] >= '0' && name[digits] <= '9') ++digits;
    if (digits == 0 || digits >= name.size() || name[digits] != '-' || !name.ends_with(".png")) continue;
    // A regular file, or a link to one.
    struct stat st {};
    if (e->d_type != DT_REG && (::fstatat(::dirfd(d), e->d_name, &st, 0) != 0 || !S_ISREG(st.st_mode))) continue;
    found.emplace_back(std::stol(std::string(name.substr(0, digits))), std::string(name));
  }
  ::closedir(d);
  std::sort(found.begin(), found.end());
  std::vector<fs::path> out;
  out.reserve(found.size());
  for (auto& f : found) out.push_back(dir / f.second);
  return out;
}

namespace {

// The text dump beside a picture: the same name with ".txt".
std::string text_dump_of(const fs::path& png) {
  fs::path text = png;
  text.replace_extension(".txt");
  std::error_code ec;
  return fs::is_regular_file(text, ec) ? text.filename().string() : std::string();
}

std::vector<ReportPicture> read_folder(const fs::path& dir) {
  std::vector<ReportPicture> pictures;
  for (const fs::path& file : numbered_pictures(dir)) {
    ReportPicture p;
    std::string why;
    if (!read_report_picture(file, &p, &why)) p.file = file.filename().string();  // a card all the same
    p.text_file = text_dump_of(file);
    pictures.push_back(std::move(p));
  }
  return pictures;
}

}  // namespace

int rebuild_report(const fs::path& dir, std::string* error) {
  std::error_code ec;
  if (!fs::is_directory(dir, ec)) {
    *error = shown_text(dir.string()) + ": not a snapshot folder";
    return EX_NOINPUT;
  }
  int status = 0;
  if (!write_report_file(dir / "index.html", report_html(dir, read_folder(dir)), &status, error)) return status;
  return 0;
}

ReportWriter::~ReportWriter() {
  if (fd_ >= 0) ::close(fd_);
}

namespace {

// The beginning of the page (`start` bytes) and its last part, from where
// its cards end, as one text as if the cards between were not there: that
// is all a run needs of a page it goes on with. `offset` is how many bytes
// were left out, `size` the page's length.
bool read_page_ends(const fs::path& page, size_t start, std::string* ends, size_t* offset, size_t* size) {
  const int fd = ::open(page.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  struct stat st {};
  if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    if (fd >= 0) ::close(fd);
    return false;
  }
  *size = static_cast<size_t>(st.st_size);
  // The header is short; a longer one is read from the page's start.
  for (size_t tail = 64 * 1024;; tail *= 4) {
    const bool whole = start + tail >= *size;
    std::string head, last;
    if (!read_at(fd, 0, whole ? *size : start, &head) || (!whole && !read_at(fd, *size - tail, tail, &last))) break;
    const size_t at = last.find(kEndOfCards);
    if (whole || at != std::string::npos) {
      ::close(fd);
      *offset = whole ? 0 : *size - tail + at - start;
      *ends = whole ? std::move(head) : head + last.substr(at);
      return true;
    }
  }
  ::close(fd);
  return false;
}

}  // namespace

// The page written whole, in one step, and opened for the cards to come.
bool ReportWriter::write_whole(const std::vector<ReportPicture>& pictures, int* status, std::string* error) {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  const fs::path page = dir_ / "index.html";
  summary_ = ReportSummary{};
  for (const ReportPicture& p : pictures) summary_.add(p);
  const std::string end = report_page_end(summary_);
  std::string html = report_page_start(dir_);
  for (size_t i = 0; i < pictures.size(); ++i) html += report_card(pictures[i], i);
  cards_end_ = html.size();
  html += end;
  size_ = html.size();
  end_ = end;
  if (!write_report_file(page, html, status, error)) return false;
  fd_ = ::open(page.c_str(), O_WRONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd_ < 0) {
    *error = shown_text(page.string()) + ": cannot open the report page (" + std::strerror(errno) + ")";
    *status = EX_CANTCREAT;
    return false;
  }
  return true;
}

bool ReportWriter::open(const fs::path& dir, int* status, std::string* error) {
  dir_ = dir;
  // The page a run left takes the place of reading every picture again,
  // when it is whole and has a card for each picture there.
  const fs::path page = dir / "index.html";
  const std::vector<fs::path> there = numbered_pictures(dir);
  ReportSummary summary;
  std::string html;
  size_t size = 0, offset = 0;
  if (read_page_ends(page, report_page_start(dir).size(), &html, &offset, &size) &&
      read_report_end(html, dir, &summary, &cards_end_) && summary.pictures == there.size() &&
      (there.empty() || there.back().filename() == summary.last_file)) {
    fd_ = ::open(page.c_str(), O_WRONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd_ >= 0) {
      summary_ = std::move(summary);
      end_ = html.substr(cards_end_);
      cards_end_ += offset;
      size_ = size;
      return true;
    }
  }
  return write_whole(read_folder(dir), status, error);
}

bool ReportWriter::add(const std::string& file, int width, int height, const TextChunks& texts, int* status,
                       std::string* error, const std::string& text_file) {
  ReportPicture p;
  p.file = file;
  p.text_file = text_file;
  p.width = width;
  p.height = height;
  p.texts = texts;
  const ReportSummary before = summary_;
  const size_t index = summary_.pictures;
  summary_.add(p);
  const std::string card = report_card(p, index);
  const std::string end = report_page_end(summary_);
  // The card and the new header over the old header: a page that only
  // grows, so nothing of the old one is left behind it. (One that would
  // shrink is written whole, from the pictures' files.)
  if (fd_ < 0 || cards_end_ + card.size() + end.size() < size_) return write_whole(read_folder(dir_), status, error);
  int why = 0;
  if (!write_at(fd_, cards_end_, card + end, &why)) {
    // The old header goes back where it was (its room is the file's
    // already), so the page stays the one of the pictures before.
    write_at(fd_, cards_end_, end_, &why);
    if (::ftruncate(fd_, static_cast<off_t>(cards_end_ + end_.size())) != 0) {
      // the page keeps what the failed write left
    }
    *error = shown_text((dir_ / "index.html").string()) + ": cannot write the report page (" + std::strerror(why) + ")";
    *status = EX_IOERR;
    summary_ = before;
    return false;
  }
  cards_end_ += card.size();
  size_ = cards_end_ + end.size();
  end_ = end;
  return true;
}

}  // namespace host
