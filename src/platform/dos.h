// DOS services beyond the interrupts: text files, the command interpreter,
// standard output and the end of the program. Text files are opened in text
// mode: CR LF reads as one "\n" and each "\n" is written as CR LF; on reading,
// Ctrl-Z ends the file.
#pragma once
#include <cstddef>

namespace platform {

using FileHandle = int;
constexpr FileHandle kNoFile = -1;

/// Opens a file in text mode; mode is "r" (read) or "w" (create or empty, then
/// write). Returns no_file when the file cannot be opened.
FileHandle file_open(const char* name, const char* mode);
/// Reads like fgets: at most size - 1 characters, stopping after the first
/// "\n", and a terminating 0. Returns false at the end of the file or on an
/// error, with nothing read.
bool file_read_line(FileHandle f, char* buffer, int size);
/// True once a read or write on f has failed (so a false file_read_line was
/// an error, not the end of the file); true for a handle that is not open.
bool file_error(FileHandle f);
/// Writes a zero-terminated text like fputs. Returns false on an error (the
/// disk full, a failed write).
bool file_write(FileHandle f, const char* text);
/// file_read_line for text that may hold NUL bytes: returns how many
/// characters it stored (the terminating 0 not counted), or -1 where
/// file_read_line returns false.
int file_read_chars(FileHandle f, char* buffer, int size);
/// file_write of `length` characters, NUL bytes included.
bool file_write_chars(FileHandle f, const char* text, int length);
/// Closes a file. Returns false when the data could not be written out.
bool file_close(FileHandle f);
/// Renames a file, replacing `to` if it exists, in one step. False on failure.
bool file_rename(const char* from, const char* to);
/// Deletes a file. False when it does not exist or cannot be deleted.
bool file_delete(const char* name);
/// True when the file exists.
bool file_exists(const char* name);

/// Hands a command line to the DOS command interpreter; returns its exit code
/// (0 success).
int run_command(const char* command);

/// Writes a text to standard output exactly as it stands (no format
/// processing).
void std_write(const char* text);

/// Ends the program at once with the given exit status; does not return.
[[noreturn]] void exit_program(int status);

}  // namespace platform
