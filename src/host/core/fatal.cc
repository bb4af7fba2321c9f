#include "host/core/fatal.h"

#include <sysexits.h>

#include <cstdio>
#include <new>
#include <system_error>

#include "host/core/quote.h"

namespace host {

namespace {

// A thread that cannot be started (std::system_error, EAGAIN) found no
// memory for its stack.
bool out_of_memory(const std::exception& e) {
  if (dynamic_cast<const std::bad_alloc*>(&e)) return true;
  const auto* system = dynamic_cast<const std::system_error*>(&e);
  return system && (system->code() == std::errc::resource_unavailable_try_again ||
                    system->code() == std::errc::not_enough_memory);
}

}  // namespace

std::string failure_message(const std::exception& e) {
  if (out_of_memory(e)) return "out of memory";
  return "internal error: " + shown_text(e.what());
}

int run_guarded(const char* name, const std::function<int()>& body) {
  try {
    return body();
  } catch (const std::exception& e) {
    // The message is built without allocating: memory may be what ran out.
    if (out_of_memory(e)) {
      std::fprintf(stderr, "%s: out of memory\n", name);
    } else {
      try {
        std::fprintf(stderr, "%s: %s\n", name, failure_message(e).c_str());
      } catch (const std::bad_alloc&) {
        std::fprintf(stderr, "%s: out of memory\n", name);
      }
    }
  } catch (...) {
    std::fprintf(stderr, "%s: internal error\n", name);
  }
  return EX_SOFTWARE;
}

}  // namespace host
