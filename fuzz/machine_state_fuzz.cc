// The machine state file. A text the parser accepts formats back to a text
// that parses to the same state; a text it refuses gets a message that names
// a line or the end of the file. Never a crash.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "host/machine/machine_state.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  host::MachineState state;
  std::string error;
  if (!host::parse_machine_state(text, &state, &error)) {
    if (error.rfind("line ", 0) != 0 && error.rfind("end of file", 0) != 0) {
      std::fprintf(stderr, "refusal without a place: %s\n", error.c_str());
      std::abort();
    }
    return 0;
  }
  std::string again = host::format_machine_state(state);
  host::MachineState state2;
  if (!host::parse_machine_state(again, &state2, &error) || !(state2 == state)) {
    std::fprintf(stderr, "round trip failed: %s\n", error.c_str());
    std::abort();
  }
  return 0;
}
