// A monitor's EDID as `vtu-pc set monitor=edid:FILE` reads it from a user's
// file: binary or hex text, anything at all. A file the reader accepts is
// whole blocks of 128 bytes, each adding up to 00h, gives the monitor a
// name, and keeps in the state file: its hex reads back to the same bytes.
// A file it refuses gets a message. Never a crash.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "emu/edid.h"
#include "emu/monitor.h"
#include "host/core/monitor_text.h"
#include "host/machine/machine_state.h"

namespace {

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "%s\n", what);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  auto edid = std::make_shared<emu::Edid>();
  std::string error;
  if (!emu::parse_edid(bytes, edid.get(), &error)) {
    if (error.empty()) fail("refused without a message");
    return 0;
  }
  if (edid->bytes.empty() || edid->bytes.size() % 128 != 0) fail("not whole blocks");
  for (size_t block = 0; block < edid->bytes.size(); block += 128) {
    unsigned sum = 0;
    for (size_t i = 0; i < 128; ++i) sum += static_cast<uint8_t>(edid->bytes[block + i]);
    if (sum % 256 != 0) fail("a block that does not add up to 00h");
  }
  if (edid->name.empty()) fail("no name");
  // What the host shows of it, and its verdicts, on any signal.
  const emu::Monitor monitor(edid);
  (void)host::monitor_label(monitor);
  (void)host::monitor_json(monitor);
  (void)host::conflicts_text(*edid);
  for (double khz : {15.7, 31.5, 48.4, 64.0, 120.0})
    for (double hz : {43.5, 60.0, 87.0, 200.0}) (void)host::refusal_reason(monitor, {65.0, khz, hz, hz > 80});
  // The machine keeps it and reads it back.
  host::MachineState state;
  state.straps.monitor_edid = edid;
  host::MachineState again;
  if (!host::parse_machine_state(host::format_machine_state(state), &again, &error))
    fail("the state file with the EDID does not read back");
  if (!again.straps.monitor_edid || again.straps.monitor_edid->bytes != edid->bytes) fail("the EDID came back changed");
  return 0;
}
