// For tests of readers beside a writer: three machines to commit in turn
// that tell each other apart in the text (the mode) and in every byte of
// the memory, so that a read shows whether it got one commit whole.
#pragma once
#include <algorithm>
#include <cstdint>
#include <vector>

#include "host/machine/machine_dir.h"
#include "host/machine/machine_state.h"

namespace host::testing {

struct DistinctCommits {
  MachineState states[3];
  std::vector<uint8_t> memories[3];

  DistinctCommits() {
    const uint16_t modes[3] = {0x03, 0x12, 0x13};
    for (int i = 0; i < 3; ++i) {
      states[i].bios.mode = modes[i];
      memories[i].assign(installed_vram(states[i].straps.memory), static_cast<uint8_t>(0x11 * (i + 1)));
    }
  }
  /// True when `memory` is the memory of the commit whose text `s` is.
  bool whole(const MachineState& s, const std::vector<uint8_t>& memory) const {
    for (int i = 0; i < 3; ++i)
      if (s.bios.mode == states[i].bios.mode)
        return std::all_of(memory.begin(), memory.end(), [&](uint8_t v) { return v == memories[i][0]; });
    return false;
  }
};

}  // namespace host::testing
