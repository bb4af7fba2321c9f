// DOS on drive C:: text files, the DOS device names, standard output and the
// command interpreter (CLS, COPY, DEL) of the emulated PC.
//
// Names: "C:\X" and "\X" name X in the root of drive C: (the host folder
// MachineConfig::drive_c); C: is the current drive, so a name beginning with
// a backslash is in its root; "C:X" is X in the root of C: as well. A name
// without a drive or a leading backslash is in the current directory (the
// host folder MachineConfig::current_dir). Components are separated by
// backslashes and matched to host entries without regard to case; a new file
// is created with its name in upper case. A name never reaches a host file
// outside its folder: other drives, "/" (a host path), ".." above the root,
// and symbolic links whose target lies outside the folder are refused. A
// file with other hard links is never written through: writing it first
// gives its name a new file. A host file without its owner's write bit is a
// read-only file: it is not written, replaced or deleted.
// NUL, CON, PRN and AUX (with any extension, in any directory) are devices.
// A served file (serve()) is read from memory in place of the host file of
// its name; it cannot be written, replaced or deleted.
#pragma once
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace emu {

class Machine;

class Dos {
 public:
  explicit Dos(Machine& machine);
  ~Dos();

  /// Handle (5 up) of a file opened in text mode, "r" or "w"; -1 on failure.
  int open(std::string_view name, std::string_view mode);
  /// Like fgets: at most size - 1 characters up to and with the first "\n",
  /// then a 0. False at the end of the file, on an error or a bad handle.
  bool read_line(int handle, char* buffer, int size) { return read_chars(handle, buffer, size) >= 0; }
  /// read_line that tells how many characters it stored; -1 at the end or on an error.
  int read_chars(int handle, char* buffer, int size);
  /// True once a read or write on the handle has failed (the end of the file
  /// is no failure); true for a handle that is not open.
  bool error(int handle) const;
  /// Writes text, each "\n" as CR LF. False when not all of it was written.
  bool write(int handle, std::string_view text);
  /// False when the handle is not open or the data could not be written out.
  bool close(int handle);
  /// Replaces `to` in one step (a host rename). False on failure.
  bool rename(std::string_view from, std::string_view to);
  /// False when the file does not exist or cannot be deleted.
  bool remove(std::string_view name);
  bool exists(std::string_view name);

  /// The command interpreter: CLS, COPY A B, DEL A, with an optional ">NUL".
  /// Returns 0 on success, 1 on failure.
  int run_command(std::string_view command);

  /// Standard output: traced, then the BIOS teletype at its cursor (a text-mode
  /// stream: "\n" goes out as CR LF), then on_stdout with the text as it stands.
  void std_write(std::string_view text);

  /// Consulted before each operation with its description ("open
  /// c:\autoexec.vtu r", "read 5", "write 6", "close 6", "rename A B",
  /// "delete A", "copy A B"); true makes it fail.
  std::function<bool(std::string_view op)> fail_if;
  /// Bytes left on the drive; writes past them fail. nullopt = no limit.
  void set_free_bytes(std::optional<uint64_t> bytes) { free_bytes_ = bytes; }
  std::optional<uint64_t> free_bytes() const { return free_bytes_; }

  /// From now on a file of the current directory named `name` (any case,
  /// no drive or path) reads as `text`, whatever the host folder holds; it
  /// is never written, renamed or deleted, and the host file is not touched.
  void serve(std::string_view name, std::string text);
  /// The first write to a host file that the host refused (a full disk, an
  /// I/O error), whatever the program made of it: the file and the error
  /// (errno; 0 while none was refused), for the run to name at its end.
  struct HostFailure {
    std::filesystem::path path;
    int error = 0;
  };
  const HostFailure& host_failure() const { return host_failure_; }

  /// Closes every open file (at power-on and when the machine goes).
  void close_all();
  std::size_t open_files() const { return files_.size(); }

  /// What a DOS name stands for.
  struct Target {
    enum class Kind { kRefused, kMissing, kFile, kNul, kCon, kPrn, kAux } kind = Kind::kRefused;
    std::filesystem::path path;  // file: the host file; missing: the host file a creation makes
  };
  /// Resolves a DOS name to a host file inside its folder (or a device).
  Target resolve(std::string_view name) const;

 private:
  struct File {
    enum class Kind { kFile, kNul, kCon } kind = Kind::kFile;
    bool writing = false;
    int fd = -1;                 // the host file read or written
    std::filesystem::path path;  // its name on the host
    // A file read comes in chunks, so a file of any size takes the same
    // memory; CR LF turns into "\n" and Ctrl-Z ends the text as it arrives.
    std::string chunk;
    std::size_t pos = 0;      // next byte of `chunk`
    bool ended = false;       // the end of the host file or a Ctrl-Z was reached
    bool failed = false;      // a write failed: the close reports it
    bool error_seen = false;  // a read failed, or a write to a file read: error() reports it
    int raw_byte();           // the next host byte; -1 at the end, -2 on a read error
    int peek_byte();          // the same without taking it
    int next_char();          // the next text character; -1 at its end, -2 on an error
  };
  bool failing(const std::string& op) const;
  // The served file's text when `name` is its name, else nullptr.
  const std::string* served(std::string_view name) const;
  int new_handle() const;
  int run_copy(std::string_view from, std::string_view to, std::string* out);
  // COPY onto NUL or CON (`shown`): the source read to its end. False when a read fails.
  bool copy_to_device(int src, bool shown);
  // Why COPY may not write `b` (the message), or nullptr when it may.
  const char* copy_refusal(const Target& b, int src, std::string_view from, std::string_view to) const;
  int run_del(std::string_view name, std::string* out);
  void trace(const std::string& line) const;

  Machine& machine_;
  std::map<int, File> files_;
  std::optional<uint64_t> free_bytes_;
  std::string served_name_, served_text_;
  HostFailure host_failure_;
  void note_host_failure(const std::filesystem::path& path, int error);
};

}  // namespace emu
