// User-given text (option values, file names, words of a command) as the
// host's messages show it: never a control byte that a terminal would act
// on, and never more than a line's worth of it.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>

namespace host {

/// Characters of a user-given value shown before it is cut with "...".
constexpr std::size_t kShownTextMax = 200;

/// `text` for a message: control characters (00h-1Fh, 7Fh and the C1
/// controls U+0080-U+009F) and bytes that are not UTF-8 become \xNN (upper
/// case); other UTF-8 characters stay. After SHOWN_TEXT_MAX characters the
/// rest is left out and "..." follows (`max` characters for a whole message).
std::string shown_text(std::string_view text, std::size_t max = kShownTextMax);

/// shown_text(text) in double quotes, with a double quote or a backslash inside
/// it written as \" and \\, so the value's end is unmistakable.
std::string quoted_text(std::string_view text);
/// What quoted_text puts between its quotes (for text a caller quotes itself).
std::string quotable_text(std::string_view text);

}  // namespace host
