// The commit point of a machine directory. machine.txt names the file that
// holds the video memory ("vram=vram.0042.bin"); a commit writes a new video
// memory file under a name of its own when the memory changed, then puts a
// new machine.txt in place with one rename. That rename is the commit: a run
// killed at any instant leaves the old state or the new one, whole. The
// video memory file the old machine.txt named is removed after it.
//
// Readers take no lock: they read machine.txt, then the file it names, then
// machine.txt again, and start over when a writer committed meanwhile.
#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "host/machine/machine_dir.h"
#include "host/machine/machine_state.h"

namespace host {

enum class ReadResult { kOk, kNone, kError };

/// Reads the last commit of `dir`: machine.txt into *state (its text into
/// *text), then the video memory into the vector `target` returns for that
/// state, which must have the size the state's memory strap installs.
/// none: there is no machine.txt (a new machine). error: *error names the
/// file and the cause.
ReadResult read_commit(const MachineDir& dir, MachineState* state, std::string* text,
                       const std::function<std::vector<uint8_t>*(const MachineState&)>& target,
                       std::string* error);

/// Commits the state of one run, as often as the run likes. Only what
/// changed since the last commit is written: nothing when nothing did,
/// machine.txt alone while the video memory stays the same. A final commit
/// also reaches the disk (fsync); the others need not, as a killed process
/// loses nothing the kernel already holds.
class Committer {
 public:
  explicit Committer(MachineDir dir) : dir_(std::move(dir)) {}
  ~Committer();
  Committer(const Committer&) = delete;
  Committer& operator=(const Committer&) = delete;
  /// What the directory holds now, as load_machine read it (nullptr for a
  /// new machine); `vram_size` is the size of the memory it holds.
  void start_from(const MachineState* state, size_t vram_size);
  /// `written`: the 4 KiB pages of `vram` that changed since the last commit
  /// (since start_from for the first), in order, as the controller counts
  /// them. No page is compared: a page missing from the list is taken to be
  /// what the last commit wrote.
  bool commit(const MachineState& state, const std::vector<uint8_t>& vram, const std::vector<uint32_t>& written,
              bool final, std::string* error);
  /// The same with every page taken as changed.
  bool commit(const MachineState& state, const std::vector<uint8_t>& vram, bool final, std::string* error);

 private:
  // A run keeps two video memory files and writes them in turn: the one
  // machine.txt names, and a spare that the next commit brings up to date
  // (only the pages that changed) before machine.txt names it. The final
  // commit removes the spare.
  struct MemoryFile {
    std::string name;  // "" none
    int fd = -1;       // open for writing (a file this run made)
    size_t size = 0;   // its size when written by this run
    std::vector<bool> behind;  // the pages in which it differs from the memory now
  };
  bool open_spare(std::string* error);
  bool write_spare(const std::vector<uint8_t>& vram, bool final, std::string* error);
  void take_spare(size_t pages, bool resized, size_t vram_size);
  void settle();
  void drop_spare();
  bool write_text(const std::string& text, bool final, std::string* error);
  void drop_text_spare();

  MachineDir dir_;
  MemoryFile files_[2];
  int current_ = 0;  // the one machine.txt names
  size_t vram_size_ = 0;  // of the memory it holds
  std::optional<MachineState> last_state_;  // as committed last (none yet)
  unsigned long commits_ = 0;
  std::string text_spare_;  // the file machine.txt is exchanged with ("" none)
  int text_spare_fd_ = -1;
  int text_live_fd_ = -1;   // machine.txt as this run wrote it last
  bool synced_ = false;  // both on disk
};

/// Commits `machine` as it is now: its state, and the pages of its video
/// memory the controller saw written since the last commit_machine.
bool commit_machine(Committer& committer, emu::Machine& machine, bool final, std::string* error);

/// Removes what runs that died left behind: temporary files of machine.txt
/// and of the holder record, video memory files machine.txt does not name.
/// Only a run that holds the lock may call it.
void clear_leftovers(const MachineDir& dir);

/// Creates `path` + "." + six random characters, exclusively, with the
/// permissions the user's umask leaves of 0666. Returns the descriptor (the
/// name in *name), or -1 with errno set.
int create_unique(const std::string& path, std::string* name);

/// Writes all of `bytes`; false with errno set.
bool write_fully(int fd, const void* bytes, size_t size);

/// Called before every file operation of a commit, the lock and the holder
/// record. With VTU_TEST_KILL_AT=N in the environment, the process kills
/// itself (SIGKILL) before the Nth one; tests use it to see that no instant
/// leaves a broken machine.
void file_operation(const char* what);

/// fsync of a folder, so that a rename in it reaches the disk.
void sync_folder(const std::string& folder);

}  // namespace host
