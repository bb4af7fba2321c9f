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
#include <string>
#include <vector>

#include "host/machine_dir.h"
#include "host/machine_state.h"

namespace host {

enum class ReadResult { ok, none, error };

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
  /// What the directory holds now, as load_machine read it (text empty and
  /// no memory for a new machine).
  void start_from(const std::string& text, const std::string& vram_file, const std::vector<uint8_t>& vram);
  bool commit(const MachineState& state, const std::vector<uint8_t>& vram, bool final, std::string* error);

 private:
  MachineDir dir_;
  std::string text_;       // machine.txt as committed last ("" none)
  std::string vram_file_;  // the file it names ("" none, "vram.bin" the older layout)
  std::vector<uint8_t> vram_;  // what that file holds
  bool synced_ = false;    // both on disk
};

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
