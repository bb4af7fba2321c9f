// Who holds a machine: the run that has its lock writes a record (PID,
// command line, start time) beside it, so that readers and waiting writers
// can name it. A record counts only while its run keeps the lock: one left
// by a run that died is never taken for a holder.
#pragma once
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "host/machine/machine_dir.h"

namespace host {

struct Holder {
  long pid = 0;
  std::string command;  // as the holder was started ("vtu M5 autotest")
  long long since = 0;  // when it took the machine, seconds since 1970
  /// "vtu (PID 4242, "vtu M5 autotest") since 09:01:22"
  std::string describe() const;
  /// {"pid":4242,"command":"...","since":"2026-12-20T09:01:22+0000"} (local time)
  std::string json() const;
};

/// The command line of this process as a holder record shows it: the
/// program's name and `words`, blank-separated, escaped as quoted_text
/// escapes them (without its quotes) and cut at 200 characters.
std::string command_line(const std::string& program, const std::vector<std::string>& words);

/// The run that holds `dir` now, if any. Takes no lock and never waits.
std::optional<Holder> machine_holder(const MachineDir& dir);

/// Takes the lock of `dir` for a run that writes, waiting up to
/// `wait_seconds`. When the machine is held, says at once on `err` that it
/// waits and for whom. Returns 0, EX_TEMPFAIL when the holder kept it
/// longer, EX_DATAERR when the lock file cannot be used (both said on `err`,
/// after "`program`: ").
int take_machine(MachineLock& lock, const MachineDir& dir, int wait_seconds, const std::string& command,
                 const char* program, std::FILE* err);

/// The text of a record for this process (what write_holder puts there).
std::string holder_record(const std::string& command);
/// Parses a record; false on anything else.
bool parse_holder_record(const std::string& text, Holder* out);

}  // namespace host
