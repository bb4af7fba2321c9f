// The commit point of a machine directory. machine.txt names the file that
// holds the video memory ("vram=vram.0042.bin"); a commit brings a second
// video memory file up to date when the memory changed, then puts the new
// machine.txt in place by exchanging it with the old one (one rename where
// the exchange cannot be made). That exchange is the commit: a run killed
// at any instant leaves the old state or the new one, whole. The file the
// old machine.txt named is the next commit's to write; the final commit
// removes it.
//
// Readers take no lock on the machine. They hold a shared lock (an
// open-file-description lock, which needs only read permission) on the
// machine.txt they read and on the video memory file it names, and a writer
// never writes into a file a reader holds: it leaves that one to the reader
// and writes a new one. A reader that took both locks while machine.txt was
// still the file it opened has a state that cannot change under it, however
// long it takes to read; only the few microseconds from opening machine.txt
// to taking the second lock can meet a commit, and then it starts over.
#pragma once
#include <sys/types.h>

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
/// file and the cause. Needs read permission only; gives up with an error
/// only when commits came in the way for seconds on end.
ReadResult read_commit(const MachineDir& dir, MachineState* state, std::string* text,
                       const std::function<std::vector<uint8_t>*(const MachineState&)>& target, std::string* error);

/// What one commit wrote, in bytes.
struct CommitBytes {
  size_t memory = 0;  // pages of video memory written
  size_t copied = 0;  // copied by the kernel from the file it replaces (none where the file system shares them)
  size_t text = 0;    // machine.txt
};

/// Commits the state of one run, as often as the run likes. Only what
/// changed since the last commit is written: nothing when nothing did,
/// machine.txt alone while the video memory stays the same, and of the
/// memory only the 4 KiB pages that differ from the file it replaces. A
/// final commit also reaches the disk (fsync); the others need not, as a
/// killed process loses nothing the kernel already holds.
class Committer {
 public:
  explicit Committer(MachineDir dir) : dir_(std::move(dir)) {}
  ~Committer();
  Committer(const Committer&) = delete;
  Committer& operator=(const Committer&) = delete;
  /// What the directory holds now, as load_machine read it (nullptr for a
  /// new machine); `vram` is the memory it holds (nullptr: none known, the
  /// first commit writes it whole).
  void start_from(const MachineState* state, const std::vector<uint8_t>* vram);
  /// `written`: the 4 KiB pages of `vram` that may have changed since the
  /// last commit (since start_from for the first), as the controller counts
  /// them. Those are compared with what the last commit wrote; a page
  /// missing from the list is taken to be what it wrote.
  bool commit(const MachineState& state, const std::vector<uint8_t>& vram, const std::vector<uint32_t>& written,
              bool final, std::string* error);
  /// The same with every page taken as written.
  bool commit(const MachineState& state, const std::vector<uint8_t>& vram, bool final, std::string* error);
  /// After a commit that failed: EX_CANTCREAT when a file could not be
  /// created, else EX_IOERR (writing failed: a full disk).
  int failure_status() const { return failure_status_; }
  /// What the last commit wrote.
  const CommitBytes& last_bytes() const { return bytes_; }

 private:
  // A run keeps two video memory files and writes them in turn: the one
  // machine.txt names, and a spare that the next commit brings up to date
  // (only the pages that changed) before machine.txt names it. The final
  // commit removes the spare.
  struct MemoryFile {
    std::string name;          // "" none
    int fd = -1;               // open for writing (a file this run made)
    size_t size = 0;           // its size when written by this run
    std::vector<bool> behind;  // the pages in which it differs from the memory now
  };
  bool open_spare(std::string* error);
  void fill_spare(size_t vram_size);
  bool write_spare(const std::vector<uint8_t>& vram, bool final, std::string* error);
  void take_spare(size_t pages, bool resized);
  void settle();
  void drop_spare();
  bool write_text(const std::string& text, bool final, std::string* error);
  void drop_text_spare();
  bool fail(int status, std::string* error, const std::string& message);

  MachineDir dir_;
  MemoryFile files_[2];
  int current_ = 0;  // the one machine.txt names
  // The memory as the file machine.txt names holds it (its size that of the
  // memory; empty when not known).
  std::vector<uint8_t> committed_;
  bool known_ = false;                      // committed_ holds what that file holds
  std::optional<MachineState> last_state_;  // as committed last (none yet)
  unsigned long commits_ = 0;
  std::string text_spare_;  // the file machine.txt is exchanged with ("" none)
  int text_spare_fd_ = -1;
  int text_live_fd_ = -1;  // machine.txt as this run wrote it last
  bool synced_ = false;    // both on disk
  int failure_status_ = 0;
  CommitBytes bytes_;
};

/// Commits `machine` as it is now: its state, and the pages of its video
/// memory the controller saw written since the last commit_machine.
bool commit_machine(Committer& committer, emu::Machine& machine, bool final, std::string* error);

/// Removes what runs that died left behind, and only that: temporary files
/// of machine.txt and of the holder record, video memory files machine.txt
/// does not name, and in drive C: the temporary files of the default
/// AUTOEXEC.BAT and of a write through a hard link. Nothing goes unless the
/// last commit is whole (machine.txt parses and the file it names has the
/// memory's size). Only a run that holds the lock may call it.
void clear_leftovers(const MachineDir& dir);

/// The names of the files of `dir` that hold its state ("machine.txt,
/// vram.0001.bin"), for a message that says they were kept.
std::string state_files_text(const MachineDir& dir);

/// Open-file-description locks, which a reader needs only read permission
/// for. A shared lock on the whole file: 1 taken, 0 a writer holds it now,
/// -1 the file system keeps no such locks.
int lock_shared(int fd);
/// An exclusive lock, taken only when nobody holds one: false when a reader
/// does.
bool lock_exclusive_now(int fd);
void unlock(int fd);

/// Creates `path` + "." + six random characters, exclusively, with the
/// permissions the user's umask leaves of 0666. Returns the descriptor (the
/// name in *name), or -1 with errno set.
int create_unique(const std::string& path, std::string* name);

/// Writes all of `bytes`; false with errno set.
bool write_fully(int fd, const void* bytes, size_t size);
/// Writes all of `bytes` at `offset`: 0, or the errno of the call that
/// failed (ENOSPC for a write that took nothing).
int pwrite_fully(int fd, const void* bytes, size_t size, off_t offset);

/// Called before every file operation of a commit, the lock and the holder
/// record. With VTU_TEST_KILL_AT=N in the environment, the process kills
/// itself (SIGKILL) before the Nth one; tests use it to see that no instant
/// leaves a broken machine.
void file_operation(const char* what);

/// fsync of a folder, so that a rename in it reaches the disk.
void sync_folder(const std::string& folder);

}  // namespace host
