// The key-script parser: never crashes, and every script it accepts prints
// back (token by token) to a script that parses to the same keys.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "emu/keyboard.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string script(reinterpret_cast<const char*>(data), size);
  std::vector<uint16_t> keys;
  std::string error;
  if (!emu::parse_key_script(script, &keys, &error)) {
    if (error.empty()) {
      std::fprintf(stderr, "a refused script must say why\n");
      std::abort();
    }
    return 0;
  }
  std::string again;
  for (uint16_t key : keys) {
    if (!again.empty()) again += ' ';
    again += emu::key_script_token(key);
  }
  std::vector<uint16_t> keys2;
  if (!emu::parse_key_script(again, &keys2, &error) || keys2 != keys) {
    std::fprintf(stderr, "round trip failed for \"%s\"\n", again.c_str());
    std::abort();
  }
  return 0;
}
