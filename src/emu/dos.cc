#include "emu/dos.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "base/files.h"
#include "base/text.h"
#include "emu/bios/video_bios.h"
#include "emu/machine.h"
#include "emu/trace.h"

namespace emu {

namespace fs = std::filesystem;

namespace {

constexpr int first_handle = 5;
constexpr int last_handle = 19;  // DOS gives a program 20 handles, 0-4 are taken

using base::ascii_upper;
using base::equal_ignoring_case;

std::vector<std::string> split_components(std::string_view rest) {
  std::vector<std::string> parts;
  std::size_t i = 0;
  while (i <= rest.size()) {
    std::size_t end = rest.find('\\', i);
    if (end == std::string_view::npos) end = rest.size();
    if (end > i) parts.emplace_back(rest.substr(i, end - i));
    i = end + 1;
  }
  return parts;
}

// The device a last component names: NUL, CON, PRN or AUX, with or without
// an extension, blanks before the dot ignored.
Dos::Target::Kind device_kind(std::string_view component) {
  std::string_view base = component.substr(0, component.find('.'));
  while (!base.empty() && base.back() == ' ') base.remove_suffix(1);
  std::string name = ascii_upper(base);
  if (name == "NUL") return Dos::Target::Kind::nul;
  if (name == "CON") return Dos::Target::Kind::con;
  if (name == "PRN") return Dos::Target::Kind::prn;
  if (name == "AUX") return Dos::Target::Kind::aux;
  return Dos::Target::Kind::missing;
}

bool inside(const fs::path& root, const fs::path& p) {
  auto r = root.begin(), q = p.begin();
  for (; r != root.end(); ++r, ++q) {
    if (q == p.end() || *r != *q) return false;
  }
  return true;
}

// Where a symbolic link leads, its chain followed to the end, also when that
// end does not exist (weakly_canonical alone stops at a dangling link and
// gives the link's own place).
fs::path link_target(const fs::path& link, std::error_code& ec) {
  fs::path p = link;
  for (int hops = 0; hops < 40; ++hops) {
    fs::path next = fs::read_symlink(p, ec);
    if (ec) return {};
    if (next.is_relative()) next = p.parent_path() / next;
    p = fs::weakly_canonical(next, ec);
    if (ec) return {};
    struct stat st{};
    if (::lstat(p.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return p;
  }
  ec = std::make_error_code(std::errc::too_many_symbolic_link_levels);
  return {};
}

bool is_regular(const fs::path& p) {
  struct stat st{};
  return ::stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The host's permissions are the DOS attributes: a file without its owner's
// write bit is read-only, whoever runs the emulator (root included).
bool read_only(const struct stat& st) { return (st.st_mode & S_IWUSR) == 0; }

bool is_read_only(const fs::path& p) {
  struct stat st{};
  return ::stat(p.c_str(), &st) == 0 && read_only(st);
}

// Opens a regular host file for reading without following a last link and
// without blocking on a FIFO; -1 for anything else.
int open_for_reading(const fs::path& p) {
  int fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) return -1;
  struct stat st{};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// Gives `p` a new, empty file in one rename, with the old one's permissions:
// the other names of the old file keep it, bytes and all.
int replace_with_new_file(const fs::path& p, mode_t mode) {
  std::string temp = (p.parent_path() / ("." + p.filename().string() + ".XXXXXX")).string();
  int fd = ::mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) return -1;
  if (::fchmod(fd, mode & 07777) != 0 || ::rename(temp.c_str(), p.c_str()) != 0) {
    ::unlink(temp.c_str());
    ::close(fd);
    return -1;
  }
  return fd;
}

// Opens the host file `p` for writing from its start, created when missing.
// A file no other name links to is emptied in place; a file with other links
// (which may lie anywhere on the host) is never written: a new file takes its
// name. Fails for a read-only file and for anything but a regular file.
int open_for_writing(const fs::path& p) {
  int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
  if (fd >= 0 || errno != EEXIST) return fd;
  struct stat st{};
  if (::lstat(p.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || read_only(st)) return -1;
  if (st.st_nlink > 1) return replace_with_new_file(p, st.st_mode);
  fd = ::open(p.c_str(), O_WRONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) return -1;
  struct stat now{};
  if (::fstat(fd, &now) != 0 || now.st_dev != st.st_dev || now.st_ino != st.st_ino) {
    ::close(fd);
    return -1;
  }
  if (now.st_nlink > 1) {  // linked meanwhile: leave that file alone after all
    ::close(fd);
    return replace_with_new_file(p, now.st_mode);
  }
  if (::ftruncate(fd, 0) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

using base::write_all;

// read(2) that retries after a signal.
ssize_t read_some(int fd, char* buffer, std::size_t size) {
  for (;;) {
    ssize_t n = ::read(fd, buffer, size);
    if (n >= 0 || errno != EINTR) return n;
  }
}

using base::trim;

std::vector<std::string_view> words(std::string_view s) {
  std::vector<std::string_view> out;
  std::size_t i = 0;
  while (i < s.size()) {
    if (s[i] == ' ' || s[i] == '\t') {
      ++i;
      continue;
    }
    std::size_t end = i;
    while (end < s.size() && s[end] != ' ' && s[end] != '\t') ++end;
    out.push_back(s.substr(i, end - i));
    i = end;
  }
  return out;
}

const char* const copied_none = "        0 file(s) copied\r\n";

}  // namespace

Dos::Dos(Machine& machine) : machine_(machine) {}

Dos::~Dos() { close_all(); }

void Dos::trace(const std::string& line) const {
  if (machine_.trace().active()) machine_.trace().line(line);
}

bool Dos::failing(const std::string& op) const { return fail_if && fail_if(op); }

Dos::Target Dos::resolve(std::string_view name) const {
  Target refused;
  if (name.empty()) return refused;
  // A slash would be a host path; wildcards and control bytes name no file.
  for (unsigned char c : name) {
    if (c == '/' || c == '*' || c == '?' || c < 0x20) return refused;
  }
  fs::path base = machine_.config().current_dir;
  std::string_view rest = name;
  if (rest.size() >= 2 && rest[1] == ':') {
    if (ascii_upper(rest[0]) != 'C') return refused;
    rest.remove_prefix(2);
    base = machine_.config().drive_c;
  } else if (rest.front() == '\\') {
    base = machine_.config().drive_c;
  }
  std::vector<std::string> parts = split_components(rest);
  std::vector<std::string> walk;
  for (const std::string& part : parts) {
    if (part == ".") continue;
    if (part == "..") {
      if (walk.empty()) return refused;  // above the root of its folder
      walk.pop_back();
      continue;
    }
    if (part.find(':') != std::string::npos) return refused;
    walk.push_back(part);
  }
  if (walk.empty()) return refused;  // the folder itself is no file

  Target::Kind device = device_kind(walk.back());
  if (device != Target::Kind::missing) return Target{device, {}};

  std::error_code ec;
  fs::path root = fs::weakly_canonical(base, ec);
  if (ec) return refused;
  fs::path cur = root;
  for (std::size_t i = 0; i < walk.size(); ++i) {
    bool last = i + 1 == walk.size();
    // Look the entry up without regard to case; an exact match wins.
    std::optional<std::string> found;
    for (const fs::directory_entry& e : fs::directory_iterator(cur, ec)) {
      std::string entry = e.path().filename().string();
      if (entry == walk[i]) {
        found = entry;
        break;
      }
      if (!found && equal_ignoring_case(entry, walk[i])) found = entry;
    }
    if (ec) return Target{Target::Kind::missing, {}};
    if (!found) {
      if (!last) return Target{Target::Kind::missing, {}};
      return Target{Target::Kind::missing, cur / ascii_upper(walk[i])};
    }
    fs::path p = cur / *found;
    struct stat st{};
    if (::lstat(p.c_str(), &st) != 0) return Target{Target::Kind::missing, {}};
    if (S_ISLNK(st.st_mode)) {
      fs::path target = link_target(p, ec);
      if (ec || !inside(root, target)) return refused;
      p = target;
      if (::stat(p.c_str(), &st) != 0) return last ? Target{Target::Kind::missing, p} : Target{Target::Kind::missing, {}};
    }
    if (!last) {
      if (!S_ISDIR(st.st_mode)) return Target{Target::Kind::missing, {}};
      cur = p;
      continue;
    }
    return Target{Target::Kind::file, p};
  }
  return refused;
}

int Dos::new_handle() const {
  for (int h = first_handle; h <= last_handle; ++h) {
    if (!files_.count(h)) return h;
  }
  return -1;
}

int Dos::File::raw_byte() {
  int b = peek_byte();
  if (b >= 0) ++pos;
  return b;
}

int Dos::File::peek_byte() {
  if (pos >= chunk.size()) {
    if (ended || fd < 0) return -1;
    chunk.resize(64 * 1024);
    ssize_t n = read_some(fd, chunk.data(), chunk.size());
    chunk.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    pos = 0;
    if (n < 0) return -2;
    if (n == 0) {
      ended = true;
      return -1;
    }
  }
  return static_cast<unsigned char>(chunk[pos]);
}

int Dos::File::next_char() {
  if (ended && pos >= chunk.size()) return -1;
  int b = raw_byte();
  if (b == 0x1A) {  // Ctrl-Z ends a text file
    ended = true;
    chunk.clear();
    pos = 0;
    return -1;
  }
  if (b == '\r') {
    int after = peek_byte();
    if (after == -2) return -2;
    if (after == '\n') return raw_byte();  // CR LF reads as one line end
  }
  return b;
}

int Dos::open(std::string_view name, std::string_view mode) {
  std::string op = "open " + std::string(name) + " " + std::string(mode);
  int handle = -1;
  bool writing = !mode.empty() && mode[0] == 'w';
  bool mode_ok = (mode == "r" || mode == "w" || mode == "rt" || mode == "wt");
  int h = new_handle();
  if (mode_ok && h >= 0 && !failing(op)) {
    Target t = resolve(name);
    File f;
    f.writing = writing;
    bool ok = false;
    switch (t.kind) {
      case Target::Kind::nul:
        f.kind = File::Kind::nul;
        ok = true;
        break;
      case Target::Kind::con:
        f.kind = File::Kind::con;
        ok = writing;  // reading the keyboard as a file is not offered
        break;
      case Target::Kind::file:
      case Target::Kind::missing:
        if (t.path.empty()) break;
        if (!writing) {
          if (t.kind != Target::Kind::file) break;
          f.fd = open_for_reading(t.path);
        } else {
          f.fd = open_for_writing(t.path);
        }
        ok = f.fd >= 0;
        break;
      default:
        break;
    }
    if (ok) {
      files_.emplace(h, std::move(f));
      handle = h;
    }
  }
  trace("dos open " + c_quoted(name) + " " + std::string(mode) + " -> " + std::to_string(handle));
  return handle;
}

int Dos::read_chars(int handle, char* buffer, int size) {
  auto it = files_.find(handle);
  std::string result = "fail";
  int stored = -1;
  bool failed = it == files_.end() || it->second.writing || !buffer || size < 2 ||
                failing("read " + std::to_string(handle));
  if (failed) {
    if (it != files_.end()) it->second.error_seen = true;
  } else {
    File& f = it->second;
    std::size_t n = 0;
    int c = -1;
    if (f.kind == File::Kind::file) {
      while (n < static_cast<std::size_t>(size - 1) && (c = f.next_char()) >= 0) {
        buffer[n++] = static_cast<char>(c);
        if (c == '\n') break;
      }
    }
    if (n == 0 && c == -2) {
      f.error_seen = true;  // the host read failed
    } else if (n == 0) {
      result = "EOF";
    } else {
      // Characters before a failed host read are delivered; the next read reports it.
      buffer[n] = '\0';
      result = std::to_string(n);
      stored = static_cast<int>(n);
    }
  }
  trace("dos read " + std::to_string(handle) + " -> " + result);
  return stored;
}

bool Dos::error(int handle) const {
  auto it = files_.find(handle);
  return it == files_.end() || it->second.failed || it->second.error_seen;
}

bool Dos::write(int handle, std::string_view text) {
  auto it = files_.find(handle);
  bool ok = false;
  if (it != files_.end() && !it->second.writing) it->second.error_seen = true;
  if (it != files_.end() && it->second.writing) {
    File& f = it->second;
    if (failing("write " + std::to_string(handle))) {
      ok = false;
    } else if (f.kind == File::Kind::nul) {
      ok = true;
    } else if (f.kind == File::Kind::con) {
      std_write(text);
      ok = true;
    } else {
      std::string bytes;
      for (char c : text) {
        if (c == '\n') bytes += '\r';
        bytes += c;
      }
      std::string_view fits = bytes;
      if (free_bytes_ && fits.size() > *free_bytes_) fits = fits.substr(0, *free_bytes_);
      ok = write_all(f.fd, fits) && fits.size() == bytes.size();
      if (free_bytes_) *free_bytes_ -= fits.size();
    }
    if (!ok) f.failed = true;
  }
  trace("dos write " + std::to_string(handle) + " " + std::to_string(text.size()) + " -> " + (ok ? "ok" : "fail"));
  return ok;
}

bool Dos::close(int handle) {
  auto it = files_.find(handle);
  bool ok = false;
  if (it != files_.end()) {
    File& f = it->second;
    ok = !f.failed;
    if (f.fd >= 0 && ::close(f.fd) != 0) ok = false;
    files_.erase(it);
    // The handle is gone either way; an injected failure reports the data lost.
    if (failing("close " + std::to_string(handle))) ok = false;
  }
  trace("dos close " + std::to_string(handle) + " -> " + (ok ? "ok" : "fail"));
  return ok;
}

void Dos::close_all() {
  for (auto& [h, f] : files_) {
    if (f.fd >= 0) ::close(f.fd);
  }
  files_.clear();
}

bool Dos::rename(std::string_view from, std::string_view to) {
  bool ok = false;
  if (!failing("rename " + std::string(from) + " " + std::string(to))) {
    Target a = resolve(from), b = resolve(to);
    struct stat sa{}, sb{};
    bool a_ok = a.kind == Target::Kind::file && ::lstat(a.path.c_str(), &sa) == 0 && S_ISREG(sa.st_mode);
    bool b_exists = b.kind == Target::Kind::file && ::lstat(b.path.c_str(), &sb) == 0;
    // A read-only file is not replaced; a read-only file may itself be renamed.
    bool b_ok = b_exists ? S_ISREG(sb.st_mode) && !read_only(sb) : b.kind == Target::Kind::missing && !b.path.empty();
    if (a_ok && b_ok) {
      if (b_exists && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino) {
        // Two names of one file: rename(2) would keep both; the old name goes.
        ok = a.path == b.path || ::unlink(a.path.c_str()) == 0;
      } else {
        ok = ::rename(a.path.c_str(), b.path.c_str()) == 0;
      }
    }
  }
  trace("dos rename " + c_quoted(from) + " " + c_quoted(to) + " -> " + (ok ? "ok" : "fail"));
  return ok;
}

bool Dos::remove(std::string_view name) {
  bool ok = false;
  if (!failing("delete " + std::string(name))) {
    Target t = resolve(name);
    struct stat st{};
    if (t.kind == Target::Kind::file && ::lstat(t.path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && !read_only(st)) {
      ok = ::unlink(t.path.c_str()) == 0;
    }
  }
  trace("dos delete " + c_quoted(name) + " -> " + (ok ? "ok" : "fail"));
  return ok;
}

bool Dos::exists(std::string_view name) {
  Target t = resolve(name);
  bool yes = (t.kind == Target::Kind::file && is_regular(t.path)) || t.kind == Target::Kind::nul ||
             t.kind == Target::Kind::con || t.kind == Target::Kind::prn || t.kind == Target::Kind::aux;
  trace("dos exists " + c_quoted(name) + " -> " + (yes ? "yes" : "no"));
  return yes;
}

void Dos::std_write(std::string_view text) {
  trace("stdout " + c_quoted(text));
  VideoBios& bios = machine_.bios();
  // Standard output is a text-mode stream: a line feed reaches the console as
  // CR LF, and the console device expands a tab to the next multiple of 8.
  for (char c : text) {
    if (c == '\t') {
      do {
        bios.teletype(' ', 0x07);
      } while (bios.state().cursor_col % 8 != 0);
      continue;
    }
    if (c == '\n') bios.teletype('\r', 0x07);
    bios.teletype(static_cast<uint8_t>(c), 0x07);
  }
  if (machine_.on_stdout) machine_.on_stdout(text);
}

int Dos::run_copy(std::string_view from, std::string_view to, std::string* out) {
  const char* const copied_one = "        1 file(s) copied\r\n";
  auto fail = [out](const std::string& why) {
    *out += why;
    *out += copied_none;
    return 1;
  };
  Target a = resolve(from);
  int src = -1;  // the null device copies as an empty file
  if (a.kind != Target::Kind::nul) {
    if (a.kind == Target::Kind::file) src = open_for_reading(a.path);
    if (src < 0) return fail("File not found - " + std::string(from) + "\r\n");
  }
  struct Closer {
    int fd;
    ~Closer() {
      if (fd >= 0) ::close(fd);
    }
  } source{src};

  Target b = resolve(to);
  if (b.kind == Target::Kind::nul || b.kind == Target::Kind::con) {
    std::string bytes(64 * 1024, '\0');
    for (ssize_t n; src >= 0 && (n = read_some(src, bytes.data(), bytes.size())) != 0;) {
      if (n < 0) return fail("File not found - " + std::string(from) + "\r\n");
      if (b.kind == Target::Kind::con) std_write(std::string_view(bytes.data(), static_cast<std::size_t>(n)));
    }
    *out += copied_one;
    return 0;
  }
  struct stat sa{}, sb{};
  bool b_exists = b.kind == Target::Kind::file && ::stat(b.path.c_str(), &sb) == 0;
  bool target_ok = b_exists ? S_ISREG(sb.st_mode) : b.kind == Target::Kind::missing && !b.path.empty();
  if (!target_ok || failing("copy " + std::string(from) + " " + std::string(to))) return fail("Access denied\r\n");
  if (b_exists && src >= 0 && ::fstat(src, &sa) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino) {
    // Writing would empty the very file being read.
    return fail("File cannot be copied onto itself\r\n");
  }
  if (b_exists && read_only(sb)) return fail("Access denied\r\n");
  int fd = open_for_writing(b.path);
  if (fd < 0) return fail("Access denied\r\n");
  uint64_t copied = 0;
  bool room = true, read_ok = true, write_ok = true;
  std::string bytes(64 * 1024, '\0');
  for (ssize_t n; src >= 0 && (n = read_some(src, bytes.data(), bytes.size())) != 0;) {
    if (n < 0) {
      read_ok = false;
      break;
    }
    std::string_view fits(bytes.data(), static_cast<std::size_t>(n));
    if (free_bytes_ && copied + fits.size() > *free_bytes_) {
      fits = fits.substr(0, static_cast<std::size_t>(*free_bytes_ - copied));
      room = false;
    }
    if (!write_all(fd, fits)) write_ok = false;
    copied += fits.size();
    if (!room || !write_ok) break;
  }
  if (::close(fd) != 0) write_ok = false;
  if (!room || !read_ok || !write_ok) {
    ::unlink(b.path.c_str());  // no half copy is left behind
    return fail(read_ok ? "Insufficient disk space\r\n" : "File not found - " + std::string(from) + "\r\n");
  }
  if (free_bytes_) *free_bytes_ -= copied;
  *out += copied_one;
  return 0;
}

int Dos::run_del(std::string_view name, std::string* out) {
  Target t = resolve(name);
  if (t.kind != Target::Kind::file || !is_regular(t.path)) {
    *out += t.kind == Target::Kind::refused ? "Access denied\r\n" : "File not found\r\n";
    return 1;
  }
  if (failing("delete " + std::string(name)) || is_read_only(t.path) || ::unlink(t.path.c_str()) != 0) {
    *out += "Access denied\r\n";
    return 1;
  }
  return 0;
}

int Dos::run_command(std::string_view command) {
  std::string out;
  int status = 1;
  std::string_view line = command;
  bool redirected = false;
  std::size_t gt = line.find('>');
  bool redirect_ok = true;
  if (gt != std::string_view::npos) {
    std::string_view target = trim(line.substr(gt + 1));
    line = line.substr(0, gt);
    redirected = true;
    Target t = resolve(target);
    redirect_ok = t.kind == Target::Kind::nul;  // output goes to the null device only
  }
  std::vector<std::string_view> w = words(line);
  if (!redirect_ok) {
    out = "Bad command or file name\r\n";
    redirected = false;
  } else if (w.empty()) {
    status = 0;
  } else if (equal_ignoring_case(w[0], "cls")) {
    VideoBios& bios = machine_.bios();
    const BiosState& s = bios.state();
    bios.scroll_up(0, 0x07, 0, 0, static_cast<uint8_t>(s.rows - 1), static_cast<uint8_t>(s.columns - 1));
    bios.set_cursor(0, 0);
    status = 0;
  } else if (equal_ignoring_case(w[0], "copy")) {
    if (w.size() < 3) {
      out = "Required parameter missing\r\n";
    } else if (w.size() > 3) {
      out = "Too many parameters - " + std::string(w[3]) + "\r\n";
    } else {
      status = run_copy(w[1], w[2], &out);
    }
  } else if (equal_ignoring_case(w[0], "del")) {
    if (w.size() < 2) {
      out = "Required parameter missing\r\n";
    } else if (w.size() > 2) {
      out = "Too many parameters - " + std::string(w[2]) + "\r\n";
    } else {
      status = run_del(w[1], &out);
    }
  } else {
    out = "Bad command or file name\r\n";
  }
  if (!out.empty() && !redirected) std_write(out);
  trace("cmd " + c_quoted(command) + " -> " + std::to_string(status));
  return status;
}

}  // namespace emu
