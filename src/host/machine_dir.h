// The machine directory: the emulated machine that `vtu` and `vtu-pc` share
// between runs. It holds the state file (machine.txt), the video memory
// (vram.bin), the folder that is drive C: (c/) and the lock file (lock).
#pragma once
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "emu/machine.h"
#include "host/machine_state.h"

namespace host {

/// The lines of C:\AUTOEXEC.BAT on a new machine (CR LF line ends).
extern const char* const default_autoexec;

struct MachineDir {
  std::filesystem::path root;
  std::filesystem::path state_file() const { return root / "machine.txt"; }
  std::filesystem::path vram_file() const { return root / "vram.bin"; }
  std::filesystem::path drive_c() const { return root / "c"; }
  std::filesystem::path lock_file() const { return root / "lock"; }
};

/// Where the machine lives: `option` (--machine) when given, else
/// $VTU_MACHINE, else $XDG_STATE_HOME/vtu, else $HOME/.local/state/vtu.
/// Empty with *error when none can be found.
std::filesystem::path resolve_machine_dir(std::string_view option, std::string* error);

/// Creates the directory and drive C: with its AUTOEXEC.BAT where missing
/// (an existing AUTOEXEC.BAT is never touched).
bool prepare_machine_dir(const MachineDir& dir, std::string* error);

/// An exclusive lock on the machine directory for the length of a run.
class MachineLock {
 public:
  MachineLock() = default;
  ~MachineLock();
  MachineLock(const MachineLock&) = delete;
  MachineLock& operator=(const MachineLock&) = delete;
  /// Waits up to `timeout_ms` for the lock; false with a message when another
  /// run keeps it longer or the lock file cannot be opened.
  bool acquire(const MachineDir& dir, int timeout_ms, std::string* error);
  void release();
  bool held() const { return fd_ >= 0; }
  /// After a failed acquire: another run held the lock (not an error of the file).
  bool in_use_elsewhere() const { return in_use_elsewhere_; }

 private:
  int fd_ = -1;
  bool in_use_elsewhere_ = false;
};

/// How long a second run waits for the first.
constexpr int LOCK_TIMEOUT_MS = 5000;

/// Replaces `path` by `bytes` through a temporary file beside it and a
/// rename, so a reader sees the old or the new file, never a part.
bool write_file_atomically(const std::filesystem::path& path, std::string_view bytes,
                           std::string* error);

/// The machine of `dir` as the last run left it: the state file and video
/// memory loaded with no power-on. A directory without a state file gives a
/// new machine, powered on (*fresh true). `config` supplies the clock and
/// current directory; drive C: and the straps come from the directory.
/// nullptr with *error ("FILE: line N: ...") on a damaged state.
std::unique_ptr<emu::Machine> load_machine(const MachineDir& dir, emu::MachineConfig config,
                                           bool* fresh, std::string* error);

/// Reads the state file and video memory without building a machine.
bool read_machine_files(const MachineDir& dir, MachineState* state, std::vector<uint8_t>* vram,
                        std::string* error);
/// Writes them, video memory first, each atomically.
bool write_machine_files(const MachineDir& dir, const MachineState& state,
                         const std::vector<uint8_t>& vram, std::string* error);
/// Saves `machine` into `dir`.
bool save_machine(const MachineDir& dir, emu::Machine& machine, std::string* error);

/// Bytes of video memory that memory code 0-3 installs (256K to 2M).
size_t installed_vram(uint8_t memory_code);

}  // namespace host
