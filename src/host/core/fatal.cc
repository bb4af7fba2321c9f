#include "host/core/fatal.h"

#include <sysexits.h>

#include <cstdio>
#include <new>

#include "host/core/quote.h"

namespace host {

std::string failure_message(const std::exception& e) {
  if (dynamic_cast<const std::bad_alloc*>(&e)) return "out of memory";
  return "internal error: " + shown_text(e.what());
}

int run_guarded(const char* name, const std::function<int()>& body) {
  try {
    return body();
  } catch (const std::exception& e) {
    // The message is built without allocating: memory may be what ran out.
    if (dynamic_cast<const std::bad_alloc*>(&e)) {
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
