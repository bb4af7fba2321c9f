// The machine directory: the emulated machine that `vtu` and `vtu-pc` share
// between runs. It holds the state file (machine.txt), the video memory file
// machine.txt names (vram.NNNN.bin; vram.bin in directories of the older
// layout), the folder that is drive C: (c/), the lock file (lock) and, while
// a run holds the machine, its record (holder).
#pragma once
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "emu/machine.h"
#include "host/machine/machine_state.h"

namespace host {

class Committer;

/// The lines of C:\AUTOEXEC.BAT on a new machine (CR LF line ends).
extern const char* const kDefaultAutoexec;

struct MachineDir {
  std::filesystem::path root;
  std::filesystem::path state_file() const { return root / "machine.txt"; }
  /// The video memory file of the older layout.
  std::filesystem::path vram_file() const { return root / "vram.bin"; }
  std::filesystem::path drive_c() const { return root / "c"; }
  std::filesystem::path lock_file() const { return root / "lock"; }
  std::filesystem::path holder_file() const { return root / "holder"; }
};

/// Where the machine lives: `option` (--machine) when given, else
/// $VTU_MACHINE, else $XDG_STATE_HOME/vtu, else $HOME/.local/state/vtu.
/// Empty with *error when none can be found.
std::filesystem::path resolve_machine_dir(std::string_view option, std::string* error);

/// Creates the directory and drive C: where missing; a new machine (no
/// machine.txt yet) also gets the default AUTOEXEC.BAT where there is none.
/// A machine that has lost its AUTOEXEC.BAT keeps having none. The error
/// names the cause ("cannot enter m: Permission denied", "m is not a
/// directory"); *status is EX_DATAERR for a directory that cannot be used,
/// EX_CANTCREAT for a file or folder that cannot be created in it, EX_IOERR
/// for one that cannot be written.
bool prepare_machine_dir(const MachineDir& dir, std::string* error, int* status = nullptr);

/// An exclusive lock on the machine directory for the length of a run, with
/// the record of who holds it.
class MachineLock {
 public:
  MachineLock() = default;
  ~MachineLock();
  MachineLock(const MachineLock&) = delete;
  MachineLock& operator=(const MachineLock&) = delete;
  /// Waits up to `timeout_ms` for the lock. When another run holds it,
  /// `waiting` is called once at once with that run's description. False
  /// with a message when the wait ends first (timed_out()) or the lock file
  /// cannot be used. `command` goes into the holder record.
  bool acquire(const MachineDir& dir, int timeout_ms, std::string* error, const std::string& command = "",
               const std::function<void(const std::string& holder)>& waiting = {});
  /// Takes the lock only when it is free at once; never waits, never fails
  /// loudly.
  bool try_acquire(const MachineDir& dir, const std::string& command = "");
  void release();
  bool held() const { return fd_ >= 0; }
  /// After a failed acquire: another run held the lock (not an error of the file).
  bool in_use_elsewhere() const { return timed_out_; }
  bool timed_out() const { return timed_out_; }

 private:
  bool take(const MachineDir& dir, int fd, const std::string& command);
  int fd_ = -1;
  bool timed_out_ = false;
  std::filesystem::path holder_;
};

/// How long a second run waits for the first, unless --wait says otherwise.
constexpr int kLockTimeoutMs = 5000;

/// Replaces `path` by `bytes` through a temporary file beside it and a
/// rename, so a reader sees the old or the new file, never a part.
/// Without `durable` nothing waits for the disk (fsync): enough against a
/// killed process, not against a power cut.
/// *status: EX_CANTCREAT when a file cannot be created or put in place,
/// EX_IOERR when writing failed.
bool write_file_atomically(const std::filesystem::path& path, std::string_view bytes, std::string* error,
                           bool durable = true, int* status = nullptr);

/// How a command uses the machine directory: a writer prepares it (creates
/// what is missing); a reader needs only read permission and changes
/// nothing, not even a directory that does not exist yet.
enum class Access { kWrite, kRead };

/// The machine of `dir` as its last commit left it: the state file and
/// video memory loaded with no power-on. A directory without a state file
/// gives a new machine, powered on (*fresh true). `config` supplies the
/// clock and current directory; drive C: and the straps come from the
/// directory. Needs no lock: a commit meanwhile is waited out. With
/// `committer`, that one starts from what was read. nullptr with *error
/// ("FILE: line N: ...; ...") on a damaged state, which names the files
/// kept, and *status as prepare_machine_dir gives it (EX_DATAERR for a
/// damaged state).
std::unique_ptr<emu::Machine> load_machine(const MachineDir& dir, emu::MachineConfig config, bool* fresh,
                                           std::string* error, Committer* committer = nullptr,
                                           Access access = Access::kWrite, int* status = nullptr);

/// Reads the state file and video memory without building a machine.
bool read_machine_files(const MachineDir& dir, MachineState* state, std::vector<uint8_t>* vram, std::string* error);
/// Commits them in one step, to the disk (*status as Committer's failure_status).
bool write_machine_files(const MachineDir& dir, const MachineState& state, const std::vector<uint8_t>& vram,
                         std::string* error, int* status = nullptr);
/// Saves `machine` into `dir` (one final commit).
bool save_machine(const MachineDir& dir, emu::Machine& machine, std::string* error);

/// The video memory file machine.txt names now (vram.bin for a state file
/// of the older layout or none that can be read).
std::filesystem::path current_vram_file(const MachineDir& dir);

/// Bytes of video memory that memory code 0-3 installs (256K to 2M).
size_t installed_vram(uint8_t memory_code);

}  // namespace host
