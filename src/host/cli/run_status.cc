#include "host/cli/run_status.h"

#include "harness/program_view.h"

namespace host {

void note_wait(const emu::Frame& frame, emu::WaitKind kind, StatusInfo::Clock::time_point now, StatusInfo* info) {
  note_frame(frame, info);
  const harness::ProgramRun run = harness::program_run();
  info->hold_until = {};
  if (kind == emu::WaitKind::kKey) {
    info->awaiting = Awaiting::kKey;
  } else {
    info->awaiting = Awaiting::kClock;
    // The automatic runs hold each screen for their delay; any other wait
    // on the clock has no end known here.
    if (run.test != harness::TestKind::kNone && run.delay > 0 && !run.pause)
      info->hold_until = now + std::chrono::seconds(run.delay);
  }
  const harness::RunPlace place = harness::autotest_place(frame.mode);
  info->autotest_count = place.count;
  info->autotest_index = place.index;
}

}  // namespace host
