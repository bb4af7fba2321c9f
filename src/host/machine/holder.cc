/*
 * Writes, reads and words the record that tells which run holds a machine. Text from holder_record
 * comes back through parse_holder_record into a Holder, which describe and json turn into words
 * for messages and status output. machine_holder trusts that record only after the lock itself
 * proves to be held, while take_machine goes through MachineLock and turns its outcome into an
 * exit status.
 */
#include "host/machine/holder.h"

#include <fcntl.h>
#include <sysexits.h>
#include <unistd.h>

#include <charconv>
#include <cstdio>
#include <ctime>

#include "host/core/json_text.h"
#include "host/core/quote.h"

namespace host {

namespace {

std::string local_time(long long seconds, const char* format) {
  std::time_t t = static_cast<std::time_t>(seconds);
  std::tm tm{};
  localtime_r(&t, &tm);
  char buf[64];
  std::strftime(buf, sizeof buf, format, &tm);
  return buf;
}

bool parse_number(std::string_view s, long long* v) {
  auto r = std::from_chars(s.data(), s.data() + s.size(), *v);
  // The whole text must be a number that fits: "42x" stops short of the end, and an overflow sets
  // ec.
  return !s.empty() && r.ec == std::errc() && r.ptr == s.data() + s.size();
}

}  // namespace

std::string Holder::describe() const {
  // The parser accepts only a PID above 0, so 0 marks a holder whose record could not be read.
  if (pid == 0) return "another run";
  if (command.empty()) return "another run (PID " + std::to_string(pid) + ")";
  // With no blank, find gives npos and substr keeps the whole command; "vtu M5 autotest" gives
  // "vtu".
  const std::string program = command.substr(0, command.find(' '));
  return (program.empty() ? std::string("a run") : program) + " (PID " + std::to_string(pid) + ", \"" + command +
         "\") since " + local_time(since, "%H:%M:%S");
}

std::string Holder::json() const {
  return "{\"pid\":" + std::to_string(pid) + ",\"command\":" + json_string(command) + ",\"since\":\"" +
         local_time(since, "%Y-%m-%dT%H:%M:%S%z") + "\"}";
}

std::string command_line(const std::string& program, const std::vector<std::string>& words) {
  std::string line = program;
  for (const std::string& w : words) line += " " + w;
  return quotable_text(line);  // it stands in double quotes in the messages
}

std::string holder_record(const std::string& command) {
  // The command must hold no newline, since the parser ends it at the first one.
  return "pid=" + std::to_string(::getpid()) + "\ncommand=" + command +
         "\nsince=" + std::to_string(static_cast<long long>(std::time(nullptr))) + "\n";
}

bool parse_holder_record(const std::string& text, Holder* out) {
  Holder h;
  bool pid = false, command = false, since = false;
  std::string_view rest = text;
  while (!rest.empty()) {
    size_t end = rest.find('\n');
    std::string_view line = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
    long long v = 0;
    // A line with a bad number matches no branch and is skipped like an unknown one; of repeated
    // keys the last good one wins.
    if (line.starts_with("pid=") && parse_number(line.substr(4), &v) && v > 0) {
      h.pid = static_cast<long>(v);
      pid = true;
    } else if (line.starts_with("command=")) {
      h.command = line.substr(8);
      command = true;
    } else if (line.starts_with("since=") && parse_number(line.substr(6), &v)) {
      h.since = v;
      since = true;
    }
  }
  // All three keys are required, though the command may be empty; on failure *out is left
  // untouched.
  if (!pid || !command || !since) return false;
  *out = h;
  return true;
}

std::optional<Holder> machine_holder(const MachineDir& dir) {
  int fd = ::open(dir.lock_file().c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return std::nullopt;
  // The holder keeps an open-file-description lock on the lock file beside
  // its flock; asking about it takes nothing and so never gets in the way.
  struct flock query {};
  // A write lock conflicts with any other lock, so the kernel reports whichever is held, or sets
  // l_type to F_UNLCK when there is none.
  query.l_type = F_WRLCK;
  query.l_whence = SEEK_SET;
  const bool asked = ::fcntl(fd, F_OFD_GETLK, &query) == 0;
  ::close(fd);
  if (!asked || query.l_type == F_UNLCK) return std::nullopt;
  Holder h;
  h.command = "";
  std::string text;
  fd = ::open(dir.holder_file().c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd >= 0) {
    char buf[1024];
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n > 0) text.assign(buf, static_cast<size_t>(n));
    ::close(fd);
  }
  if (!parse_holder_record(text, &h)) {
    // Held, but the record is not written yet (or was removed by hand).
    h = Holder{};
    h.command = "another run";
  }
  return h;
}

int take_machine(MachineLock& lock, const MachineDir& dir, int wait_seconds, const std::string& command,
                 const char* program, std::FILE* err) {
  std::string error;
  // Called by acquire after its first failed try, before it sleeps; with no wait, only the final
  // error names the holder.
  auto waiting = [&](const std::string& holder) {
    if (wait_seconds <= 0) return;
    std::fprintf(err, "%s: the machine %s is in use by %s; waiting up to %d s for it\n", program,
                 shown_text(dir.root.string()).c_str(), holder.c_str(), wait_seconds);
    std::fflush(err);
  };
  if (lock.acquire(dir, wait_seconds * 1000, &error, command, waiting)) return 0;
  std::fprintf(err, "%s: %s\n", program, error.c_str());
  // A failure to open or lock the file leaves timed_out false.
  return lock.timed_out() ? EX_TEMPFAIL : EX_DATAERR;
}

}  // namespace host
