// Text as a JSON string that is valid UTF-8 whatever the bytes: a machine
// path is a host file name, and a file name is bytes.
#pragma once
#include <string>
#include <string_view>

namespace host {

/// `s` as a quoted JSON string. Well-formed UTF-8 stays as it is; quotes,
/// backslashes and control characters are escaped; each byte that is not
/// part of well-formed UTF-8 becomes the lone surrogate \uDC80-\uDCFF of its
/// value, the file-name convention of Python's "surrogateescape" (decoders
/// without it show U+FFFD).
std::string json_string(std::string_view s);

/// The length of the well-formed UTF-8 sequence at the start of `s`, 0 if none.
size_t utf8_sequence_length(std::string_view s);

}  // namespace host
