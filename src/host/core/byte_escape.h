// Text with the bytes a context cannot carry written as a prefix and two
// hex digits: "\x1B" in a message, "%23" in a URL.
#pragma once
#include <string>
#include <string_view>

namespace host {

/// `text` with every byte that `keep` refuses written as `prefix` and its
/// value in two upper-case hex digits; the bytes it keeps stay as they are.
std::string escape_bytes(std::string_view text, bool (*keep)(unsigned char), std::string_view prefix);

}  // namespace host
