// The host side of drive C:: host files opened for DOS without following a
// last link, never written through another hard link, and with the owner's
// write bit as the read-only attribute.
#pragma once
#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <filesystem>
#include <string_view>

namespace emu::host_files {

/// True when the file has no owner's write bit, whoever runs the emulator
/// (root included).
bool read_only(const struct stat& st);
/// True for an existing regular file (a link followed).
bool is_regular(const std::filesystem::path& p);
/// True for an existing file without its owner's write bit (a link followed).
bool is_read_only(const std::filesystem::path& p);
/// A descriptor reading the regular file `p` (no last link, no FIFO); -1 for
/// anything else.
int open_for_reading(const std::filesystem::path& p);
/// A descriptor writing `p` from its start, created when missing. A file with
/// other hard links gets a new file under its name instead; -1 for a
/// read-only file and for anything but a regular file.
int open_for_writing(const std::filesystem::path& p);
/// read(2) that retries after a signal.
ssize_t read_some(int fd, char* buffer, std::size_t size);

}  // namespace emu::host_files
