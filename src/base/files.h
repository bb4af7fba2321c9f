// Whole files in and out: reading a file into a string, writing a buffer
// out to a descriptor in full.
#pragma once
#include <filesystem>
#include <string>
#include <string_view>

namespace base {

/// The bytes of the file at `path` in *bytes. False when it cannot be opened
/// or a read fails (*bytes then holds what came before the failure).
bool read_file(const std::filesystem::path& path, std::string* bytes);

/// The bytes of the file at `path`; "" when it cannot be opened.
std::string read_file(const std::filesystem::path& path);

/// Writes all of `bytes` to `fd`, again after a signal. False when a write
/// fails (errno says why) or takes no byte (errno is 0 then). Calls only
/// write(2), so a signal handler may use it.
bool write_all(int fd, std::string_view bytes);

}  // namespace base
