#include "host/cli/run_status.h"

#include "common/program_values.h"
#include "modes/mode_list.h"

namespace host {

void note_wait(const emu::Frame& frame, emu::WaitKind kind, StatusInfo::Clock::time_point now, StatusInfo* info) {
  note_frame(frame, info);
  const vtu::RunOptions& run = vtu::run_options;
  info->hold_until = {};
  if (kind == emu::WaitKind::kKey) {
    info->awaiting = Awaiting::kKey;
  } else {
    info->awaiting = Awaiting::kClock;
    // The automatic runs hold each screen for their delay; any other wait
    // on the clock has no end known here.
    if (run.test_kind != vtu::kTestNone && run.delay > 0 && run.delay != vtu::kDelayPause)
      info->hold_until = now + std::chrono::seconds(run.delay);
  }

  // The automatic run tests the rows of the Mode Test list that are on, in
  // their order; the list is up to date once the run has begun.
  info->autotest_index = info->autotest_count = 0;
  if (run.test_kind != vtu::kTestAuto) return;
  int count = 0, index = 0;
  for (int row = 0; row < vtu::kModeListRows; ++row) {
    if (vtu::ModeList[row].enabled != 1) continue;
    ++count;
    if (index == 0 && vtu::mode_of_text(vtu::ModeList[row].text) == frame.mode) index = count;
  }
  info->autotest_count = count;
  info->autotest_index = index;
}

}  // namespace host
