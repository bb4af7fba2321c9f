#include "host/outputs/report.h"

#include <sysexits.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <set>
#include <ctime>

#include "host/core/quote.h"
#include "base/files.h"
#include "base/text.h"
#include "emu/q5820.h"
#include "emu/ports.h"
#include "host/core/byte_escape.h"
#include "host/machine/machine_dir.h"

namespace host {

namespace fs = std::filesystem;

namespace {


const char* const kTypeNames[] = {"not set", "VGA",  "8514",          "Multi_Scan",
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

std::string ReportPicture::text(std::string_view key) const {
  for (const auto& [k, v] : texts)
    if (k == key) return v;
  return {};
}

std::string monitor_type_words(uint8_t gc12) {
  const int type = gc12 >> 4;
  return std::to_string(type) + " " + (type <= 7 ? kTypeNames[type] : "not defined");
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

std::string hold_text(bool key, int seconds) { return key ? "key" : std::to_string(seconds) + " s"; }

TextChunks run_chunks(const RunFacts& f) {
  return {{"Controller", "id " + base::hex(f.id & 0xFF, 2) + "h, " + std::to_string(f.memory_kb) + " KB"},
          {"Monitor Type", monitor_type_words(f.gc12) + " (GC 12h = " + base::hex(f.gc12 & 0xFF, 2) + "h)"},
          {"Refresh", "GC 13h = " + base::hex(f.gc13 & 0xFF, 2) + "h: " + refresh_words(f.gc13)},
          {"Command line", f.command_line},
          {"Date", f.date}};
}

TextChunks picture_chunks(emu::Machine& m, emu::WaitKind kind, int delay, const std::string& command_line,
                          const std::string& date) {
  using B = emu::Q5820::Block;
  RunFacts f;
  f.id = m.straps().id;
  f.memory_kb = installed_vram(m.straps().memory) / 1024;
  f.gc12 = m.vga().reg(B::kGc, emu::gc::kConfig);
  f.gc13 = m.vga().reg(B::kGc, emu::gc::kRefresh);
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
    put_be32(&chunks, static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(body.data()),
                                                  static_cast<uInt>(body.size()))));
  }
  png->insert(iend, chunks);
  return true;
}

bool read_report_picture(const fs::path& file, ReportPicture* out, std::string* error) {
  std::string bytes;
  const bool opened = base::read_file(file, &bytes);
  ReportPicture p;
  p.file = file.filename().string();
  const auto* b = reinterpret_cast<const unsigned char*>(bytes.data());
  if (!opened || bytes.size() < 8 || std::memcmp(b, kPngSignature, 8) != 0) {
    *error = shown_text(file.string()) + ": not a PNG picture";
    return false;
  }
  size_t at = 8;
  while (at + 12 <= bytes.size()) {
    const uint32_t length = be32(b + at);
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
  std::vector<std::pair<long, fs::path>> found;
  std::error_code ec;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    size_t digits = 0;
    while (digits < name.size() && digits < 9 && name[digits] >= '0' && name[digits] <= '9') ++digits;
    if (digits == 0 || digits >= name.size() || name[digits] != '-' || !name.ends_with(".png")) continue;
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

int rebuild_report(const fs::path& dir, std::string* error) {
  std::error_code ec;
  if (!fs::is_directory(dir, ec)) {
    *error = shown_text(dir.string()) + ": not a snapshot folder";
    return EX_NOINPUT;
  }
  int status = 0;
  if (!write_report_file(dir / "index.html", report_html(dir, read_folder(dir)), &status, error))
    return status;
  return 0;
}

bool ReportWriter::open(const fs::path& dir, int* status, std::string* error) {
  dir_ = dir;
  pictures_ = read_folder(dir);
  return write_report_file(dir_ / "index.html", report_html(dir_, pictures_), status, error);
}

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
