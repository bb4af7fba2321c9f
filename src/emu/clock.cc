#include "emu/clock.h"

#include <chrono>
#include <ctime>
#include <thread>

#include "emu/machine.h"

#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#endif

namespace emu {

namespace {

int until_turn_ms() {
  using namespace std::chrono;
  const auto into = duration_cast<milliseconds>(system_clock::now().time_since_epoch()) % seconds(1);
  return static_cast<int>((seconds(1) - into).count()) + 1;
}

// A reading right after a reading: the program is waiting on the clock.
// Natively the core rests a millisecond. In the browser the page's own thread
// runs the program: the wait gives the page back until the seconds field can
// next change, so that a held screen uses no CPU there.
void own_rest(int until_turn) {
#ifdef __EMSCRIPTEN__
  emscripten_sleep(static_cast<unsigned>(until_turn));
#else
  (void)until_turn;
  std::this_thread::sleep_for(std::chrono::milliseconds(1));
#endif
}

}  // namespace

Clock::Clock(const MachineConfig& config)
    : virtual_(config.clock == ClockMode::kVirtual),
      start_second_(config.clock_start_second),
      step_ms_(config.clock_step_ms) {}

int Clock::seconds(bool right_after_reading) {
  uint64_t n = readings_++;
  if (virtual_) {
    int64_t ms = int64_t{start_second_} * 1000 + static_cast<int64_t>(n) * step_ms_;
    int64_t s = (ms / 1000) % 60;
    return static_cast<int>(s < 0 ? s + 60 : s);
  }
  if (right_after_reading) {
    const int until_turn = until_turn_ms();
    if (rest_)
      rest_(until_turn);
    else
      own_rest(until_turn);
  }
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return local.tm_sec % 60;  // a leap second reads as 0
}

}  // namespace emu
