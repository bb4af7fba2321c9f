// Code page 437 as the PC's character generator draws it, in Unicode.
#pragma once
#include <cstdint>
#include <string>

namespace host {

/// The Unicode character that shows code page 437 character `c` (00h and FFh
/// show as blanks; 01h-1Fh and 7Fh as their PC glyphs, never as controls).
char32_t cp437_to_unicode(uint8_t c);

/// Appends `cp` to `out` as UTF-8.
void append_utf8(std::string& out, char32_t cp);

}  // namespace host
