// The DOS file services of drive C:: handles, text-mode reads and writes,
// rename, delete, and standard output. Names are resolved in dos_names.cc,
// host files opened in dos_host.cc, commands run in dos_command.cc.
#include "emu/dos.h"
#include "base/files.h"
#include "base/text.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "emu/bios/video_bios.h"
#include "emu/dos_host.h"
#include "emu/machine.h"
#include "emu/trace.h"

namespace emu {

using base::write_all;
using host_files::is_regular;
using host_files::open_for_reading;
using host_files::open_for_writing;
using host_files::read_only;
using host_files::read_some;

namespace {

// This leaves fifteen handles, 5 to 19, so a sixteenth file open at the same time is refused.
constexpr int kFirstHandle = 5;
constexpr int kLastHandle = 19;  // DOS gives a program 20 handles, 0-4 are taken

}  // namespace

Dos::Dos(Machine& machine) : machine_(machine) {}

// Files the program left open are closed here, so no host descriptor outlives this object.
Dos::~Dos() { close_all(); }

void Dos::trace(const std::string& line) const {
  if (machine_.trace().active()) machine_.trace().line(line);
}

// The operation text is what fail_if matches on, in forms such as "write 5" or "open A.TXT r", so
// changing the wording at a call site changes which failures can be injected.
bool Dos::failing(const std::string& op) const { return fail_if && fail_if(op); }

// One text is held at a time: a second call replaces the first, and an empty name switches the
// service off.
void Dos::serve(std::string_view name, std::string text) {
  served_name_ = name;
  served_text_ = std::move(text);
}

const std::string* Dos::served(std::string_view name) const {
  if (served_name_.empty() || !base::equal_ignoring_case(name, served_name_)) return nullptr;
  return &served_text_;
}

// The lowest free number is given, so a closed handle is soon used again. It is not reserved until
// the file is put into the table.
int Dos::new_handle() const {
  for (int h = kFirstHandle; h <= kLastHandle; ++h) {
    if (!files_.count(h)) return h;
  }
  return -1;
}

// The end (-1) and a failed read (-2) do not move the position.
int Dos::File::raw_byte() {
  int b = peek_byte();
  if (b >= 0) ++pos;
  return b;
}

// Refills the chunk when it is used up. The end is remembered, but a failed read is not, so a
// later call tries the host again.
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

// The text-mode filter: "A", CR, LF, "B", Ctrl-Z, "C" comes out as "A", line feed, "B" and then
// the end.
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
    // Peeking may load the next chunk, so a CR LF pair split between two chunks still joins. The
    // CR is already held in b by then.
    int after = peek_byte();
    if (after == -2) return -2;
    if (after == '\n') return raw_byte();  // CR LF reads as one line end
  }
  return b;
}

// Gives the handle, or -1. Mode, free handle and injected failure are checked before the name is
// resolved, so an open refused there touches no host file.
int Dos::open(std::string_view name, std::string_view mode) {
  std::string op = "open " + std::string(name) + " " + std::string(mode);
  int handle = -1;
  bool writing = !mode.empty() && mode[0] == 'w';
  bool mode_ok = (mode == "r" || mode == "w" || mode == "rt" || mode == "wt");
  int h = new_handle();
  const std::string* text = served(name);
  const bool go = mode_ok && h >= 0 && !failing(op);
  if (go && text) {
    // A served name cannot be opened for writing; the handle then stays -1 and no host file is
    // tried.
    if (!writing) {
      // The whole text is the file's one chunk, already at its end.
      File f;
      f.chunk = *text;
      f.ended = true;
      files_.emplace(h, std::move(f));
      handle = h;
    }
  } else if (go) {
    Target t = resolve(name);
    File f;
    f.writing = writing;
    bool ok = false;
    switch (t.kind) {
      case Target::Kind::kNul:
        f.kind = File::Kind::kNul;
        ok = true;
        break;
      case Target::Kind::kCon:
        f.kind = File::Kind::kCon;
        ok = writing;  // reading the keyboard as a file is not offered
        break;
      case Target::Kind::kFile:
      case Target::Kind::kMissing:
        if (t.path.empty()) break;
        if (!writing) {
          // A missing name can be created by writing but not read.
          if (t.kind != Target::Kind::kFile) break;
          f.fd = open_for_reading(t.path);
        } else {
          f.fd = open_for_writing(t.path);
          // Only a full disk, a used-up quota or an I/O error counts as a host failure; for other
          // causes the program just sees the open fail.
          if (f.fd < 0 && (errno == ENOSPC || errno == EDQUOT || errno == EIO)) note_host_failure(t.path, errno);
        }
        f.path = t.path;
        ok = f.fd >= 0;
        break;
      // The remaining kinds of target cannot be opened.
      default: break;
    }
    if (ok) {
      files_.emplace(h, std::move(f));
      handle = h;
    }
  }
  trace("dos open " + c_quoted(name) + " " + std::string(mode) + " -> " + std::to_string(handle));
  return handle;
}

// Reads one line, at most size - 1 characters, keeping its line feed and ending it with a zero
// byte. With size 4, "ab" CR LF stores three characters. Returns -1 both at the end and on
// failure, with the buffer left alone; error() tells the two apart.
int Dos::read_chars(int handle, char* buffer, int size) {
  auto it = files_.find(handle);
  std::string result = "fail";
  int stored = -1;
  bool failed =
      it == files_.end() || it->second.writing || !buffer || size < 2 || failing("read " + std::to_string(handle));
  if (failed) {
    if (it != files_.end()) it->second.error_seen = true;
  } else {
    File& f = it->second;
    std::size_t n = 0;
    // Starting at -1 makes a device handle, which skips the loop, report the end of the file.
    int c = -1;
    if (f.kind == File::Kind::kFile) {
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

// An unknown handle counts as an error. Of the two flags only failed makes close() report failure;
// error_seen does not.
bool Dos::error(int handle) const {
  auto it = files_.find(handle);
  return it == files_.end() || it->second.failed || it->second.error_seen;
}

bool Dos::write(int handle, std::string_view text) {
  auto it = files_.find(handle);
  bool ok = false;
  // Writing to a file opened for reading marks the error but does not spoil its close.
  if (it != files_.end() && !it->second.writing) it->second.error_seen = true;
  if (it != files_.end() && it->second.writing) {
    File& f = it->second;
    if (failing("write " + std::to_string(handle))) {
      ok = false;
    } else if (f.kind == File::Kind::kNul) {
      ok = true;
    } else if (f.kind == File::Kind::kCon) {
      // The text goes on unexpanded, because std_write adds the carriage returns itself.
      std_write(text);
      ok = true;
    } else {
      std::string bytes;
      for (char c : text) {
        if (c == '\n') bytes += '\r';
        bytes += c;
      }
      std::string_view fits = bytes;
      // The limit counts bytes after line ends are expanded. With 3 bytes free, "a", line feed,
      // "b" needs 4, so the first 3 are written and the call fails.
      if (free_bytes_ && fits.size() > *free_bytes_) fits = fits.substr(0, *free_bytes_);
      const bool written = write_all(f.fd, fits);
      if (!written) note_host_failure(f.path, errno ? errno : ENOSPC);
      ok = written && fits.size() == bytes.size();
      if (free_bytes_) *free_bytes_ -= fits.size();
    }
    // The mark stays until the handle is closed, so a program that checks only close() still
    // learns of lost data.
    if (!ok) f.failed = true;
  }
  trace("dos write " + std::to_string(handle) + " " + std::to_string(text.size()) + " -> " + (ok ? "ok" : "fail"));
  return ok;
}

// Keeps the first failure, since later ones often follow from it. Zero means none so far, so an
// unknown cause is stored as EIO.
void Dos::note_host_failure(const std::filesystem::path& path, int error) {
  if (host_failure_.error == 0) host_failure_ = HostFailure{path, error ? error : EIO};
}

bool Dos::close(int handle) {
  auto it = files_.find(handle);
  bool ok = false;
  if (it != files_.end()) {
    File& f = it->second;
    ok = !f.failed;
    // The host may report a delayed write error only at this point, so the result counts. The path
    // is used before the entry is erased.
    if (f.fd >= 0 && ::close(f.fd) != 0) {
      note_host_failure(f.path, errno);
      ok = false;
    }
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
  if (!failing("rename " + std::string(from) + " " + std::string(to)) && !served(from) && !served(to)) {
    Target a = resolve(from), b = resolve(to);
    struct stat sa {
    }, sb{};
    // lstat does not follow links, so a symbolic link is not a regular file here and is refused.
    bool a_ok = a.kind == Target::Kind::kFile && ::lstat(a.path.c_str(), &sa) == 0 && S_ISREG(sa.st_mode);
    bool b_exists = b.kind == Target::Kind::kFile && ::lstat(b.path.c_str(), &sb) == 0;
    // A read-only file is not replaced; a read-only file may itself be renamed.
    bool b_ok = b_exists ? S_ISREG(sb.st_mode) && !read_only(sb) : b.kind == Target::Kind::kMissing && !b.path.empty();
    if (a_ok && b_ok) {
      // When both paths are equal there is nothing to do, and unlinking would delete the file
      // itself.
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
  if (!failing("delete " + std::string(name)) && !served(name)) {
    Target t = resolve(name);
    struct stat st {};
    // The read-only test is needed because unlink on the host depends on the directory's
    // permissions, not the file's.
    if (t.kind == Target::Kind::kFile && ::lstat(t.path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && !read_only(st)) {
      ok = ::unlink(t.path.c_str()) == 0;
    }
  }
  trace("dos delete " + c_quoted(name) + " -> " + (ok ? "ok" : "fail"));
  return ok;
}

// Device names exist even where open() refuses them.
bool Dos::exists(std::string_view name) {
  Target t = resolve(name);
  bool yes = served(name) || (t.kind == Target::Kind::kFile && is_regular(t.path)) || t.kind == Target::Kind::kNul ||
             t.kind == Target::Kind::kCon || t.kind == Target::Kind::kPrn || t.kind == Target::Kind::kAux;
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
      // At least one space is written, so a tab in column 8 moves on to 16, while one in column 5
      // stops at 8.
      do {
        bios.teletype(' ', 0x07);
      } while (bios.state().cursor_col % 8 != 0);
      continue;
    }
    if (c == '\n') bios.teletype('\r', 0x07);
    bios.teletype(static_cast<uint8_t>(c), 0x07);
  }
  // The listener gets the text as the program wrote it, without the added carriage returns or
  // expanded tabs.
  if (machine_.on_stdout) machine_.on_stdout(text);
}

}  // namespace emu
