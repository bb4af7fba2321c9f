// The command interpreter of drive C:: CLS, COPY A B and DEL A, with an
// optional redirection to the null device, and the messages they give.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <string>
#include <vector>

#include "base/files.h"
#include "base/text.h"
#include "emu/bios/video_bios.h"
#include "emu/dos.h"
#include "emu/dos_host.h"
#include "emu/machine.h"
#include "emu/trace.h"

namespace emu {

using base::equal_ignoring_case;
using base::trim;

namespace {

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

const char* const kCopiedNone = "        0 file(s) copied\r\n";
const char* const kCopiedOne = "        1 file(s) copied\r\n";

// True when the command word `w[0]` has exactly `count` arguments; else the
// message for too few or too many goes to `out`.
bool arguments_fit(const std::vector<std::string_view>& w, std::size_t count, std::string* out) {
  if (w.size() < count + 1) {
    *out = "Required parameter missing\r\n";
    return false;
  }
  if (w.size() > count + 1) {
    *out = "Too many parameters - " + std::string(w[count + 1]) + "\r\n";
    return false;
  }
  return true;
}

struct Closer {
  int fd;
  ~Closer() {
    if (fd >= 0) ::close(fd);
  }
};

// How a copy into a host file went: the bytes written, whether the source
// read to its end, whether all of it was written.
struct Copied {
  uint64_t bytes = 0;
  bool read_ok = true, complete = true;
  int write_error = 0;  // the host's reason when a write failed
};

// Copies what `src` holds (nothing for -1, the null device) into `dst`,
// stopping at `room` bytes or at the first failure.
Copied copy_bytes(int src, int dst, std::optional<uint64_t> room) {
  Copied c;
  std::string bytes(64 * 1024, '\0');
  for (ssize_t n; src >= 0 && (n = host_files::read_some(src, bytes.data(), bytes.size())) != 0;) {
    if (n < 0) {
      c.read_ok = false;
      break;
    }
    std::string_view fits(bytes.data(), static_cast<std::size_t>(n));
    if (room && c.bytes + fits.size() > *room) {
      fits = fits.substr(0, static_cast<std::size_t>(*room - c.bytes));
      c.complete = false;
    }
    if (!base::write_all(dst, fits)) {
      c.complete = false;
      c.write_error = errno ? errno : ENOSPC;
    }
    c.bytes += fits.size();
    if (!c.complete) break;
  }
  return c;
}

}  // namespace

bool Dos::copy_to_device(int src, bool shown) {
  std::string bytes(64 * 1024, '\0');
  for (ssize_t n; src >= 0 && (n = host_files::read_some(src, bytes.data(), bytes.size())) != 0;) {
    if (n < 0) return false;
    if (shown) std_write(std::string_view(bytes.data(), static_cast<std::size_t>(n)));
  }
  return true;
}

const char* Dos::copy_refusal(const Target& b, int src, std::string_view from, std::string_view to) const {
  struct stat sa {
  }, sb{};
  bool b_exists = b.kind == Target::Kind::kFile && ::stat(b.path.c_str(), &sb) == 0;
  bool target_ok = b_exists ? S_ISREG(sb.st_mode) : b.kind == Target::Kind::kMissing && !b.path.empty();
  if (!target_ok || failing("copy " + std::string(from) + " " + std::string(to))) return "Access denied\r\n";
  if (b_exists && src >= 0 && ::fstat(src, &sa) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino) {
    // Writing would empty the very file being read.
    return "File cannot be copied onto itself\r\n";
  }
  if (b_exists && host_files::read_only(sb)) return "Access denied\r\n";
  return nullptr;
}

int Dos::run_copy(std::string_view from, std::string_view to, std::string* out) {
  auto fail = [out](const std::string& why) {
    *out += why;
    *out += kCopiedNone;
    return 1;
  };
  const std::string not_found = "File not found - " + std::string(from) + "\r\n";
  Target a = resolve(from);
  int src = -1;  // the null device copies as an empty file
  if (a.kind != Target::Kind::kNul) {
    if (a.kind == Target::Kind::kFile) src = host_files::open_for_reading(a.path);
    if (src < 0) return fail(not_found);
  }
  Closer source{src};

  Target b = resolve(to);
  if (b.kind == Target::Kind::kNul || b.kind == Target::Kind::kCon) {
    if (!copy_to_device(src, b.kind == Target::Kind::kCon)) return fail(not_found);
    *out += kCopiedOne;
    return 0;
  }
  if (const char* refused = copy_refusal(b, src, from, to)) return fail(refused);
  int fd = host_files::open_for_writing(b.path);
  if (fd < 0) return fail("Access denied\r\n");
  Copied c = copy_bytes(src, fd, free_bytes_);
  if (::close(fd) != 0) {
    c.complete = false;
    c.write_error = errno;
  }
  if (c.write_error) note_host_failure(b.path, c.write_error);
  if (!c.complete || !c.read_ok) {
    ::unlink(b.path.c_str());  // no half copy is left behind
    return fail(c.read_ok ? "Insufficient disk space\r\n" : not_found);
  }
  if (free_bytes_) *free_bytes_ -= c.bytes;
  *out += kCopiedOne;
  return 0;
}

int Dos::run_del(std::string_view name, std::string* out) {
  Target t = resolve(name);
  if (t.kind != Target::Kind::kFile || !host_files::is_regular(t.path)) {
    *out += t.kind == Target::Kind::kRefused ? "Access denied\r\n" : "File not found\r\n";
    return 1;
  }
  if (failing("delete " + std::string(name)) || host_files::is_read_only(t.path) || ::unlink(t.path.c_str()) != 0) {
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
    redirect_ok = t.kind == Target::Kind::kNul;  // output goes to the null device only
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
    if (arguments_fit(w, 2, &out)) status = run_copy(w[1], w[2], &out);
  } else if (equal_ignoring_case(w[0], "del")) {
    if (arguments_fit(w, 1, &out)) status = run_del(w[1], &out);
  } else {
    out = "Bad command or file name\r\n";
  }
  if (!out.empty() && !redirected) std_write(out);
  trace("cmd " + c_quoted(command) + " -> " + std::to_string(status));
  return status;
}

}  // namespace emu
