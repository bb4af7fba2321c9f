// Files that a host option names as input, read whole but never without
// bound: only a regular file, and only up to a size limit.
#pragma once
#include <cstddef>
#include <string>

namespace host {

/// The largest key script `--keys=@FILE` reads.
constexpr std::size_t kKeyScriptMax = 1024 * 1024;

/// Reads the regular file `path` whole into `bytes` when it holds at most
/// `limit` bytes. Never blocks (a FIFO is refused, not waited on). False with
/// the reason in `why`: the system's ("No such file or directory", "Is a
/// directory"), "not a regular file" or "larger than N bytes".
bool read_input_file(const std::string& path, std::size_t limit, std::string* bytes, std::string* why);

}  // namespace host
