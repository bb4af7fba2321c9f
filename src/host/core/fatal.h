// The last line of defence of the host commands: an exception that ends a
// command becomes one line on standard error and status 70, never an abort.
#pragma once
#include <exception>
#include <functional>
#include <string>

namespace host {

/// "out of memory" for an allocation that failed, else "internal error: WHAT".
std::string failure_message(const std::exception& e);

/// Runs a command's whole work; an exception that escapes it is reported as
/// "NAME: MESSAGE" on standard error and gives EX_SOFTWARE (70).
int run_guarded(const char* name, const std::function<int()>& body);

}  // namespace host
