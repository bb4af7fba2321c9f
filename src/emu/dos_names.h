// DOS compares names and command words without regard to case and creates
// new names in upper case. (Dos::resolve, in dos_names.cc, turns a DOS name
// into a host file.)
#pragma once
#include <string>
#include <string_view>

namespace emu::dos_names {

/// `s` in upper case (ASCII letters).
std::string upper(std::string_view s);
/// True when `a` and `b` differ at most in the case of their letters.
bool same_ignoring_case(std::string_view a, std::string_view b);

}  // namespace emu::dos_names
