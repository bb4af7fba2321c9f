// The capture of a run: what the monitor showed at every wait of the
// program, held for as long as the wait lasted, as one animated lossless
// WebP picture.
#pragma once
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "emu/frame.h"
#include "emu/machine.h"

namespace host {

/// The canvas of a capture: the smallest 4:3 size that no picture of the run
/// is shrunk into (every picture fills it, as on a monitor).
struct CanvasSize {
  int width = 0, height = 0;
};
CanvasSize capture_canvas(const std::vector<CanvasSize>& pictures);

/// The picture `rgb` (width x height, three bytes a pixel) stretched to the
/// canvas, each canvas pixel taking the nearest picture pixel to its left
/// and above: x * width / canvas.width, y * height / canvas.height.
std::vector<uint8_t> stretch_to_canvas(const std::vector<uint8_t>& rgb, int width, int height, CanvasSize canvas);

/// How long a hold that began on a key wait lasts on the virtual clock,
/// which stands still while the program waits for a key.
constexpr int kVirtualKeyHoldMs = 1000;
/// The shortest a frame is shown.
constexpr int kShortestFrameMs = 20;

class CaptureRecorder {
 public:
  /// `step_ms`: each clock reading's advance on the virtual clock.
  CaptureRecorder(emu::ClockMode clock, int step_ms) : virtual_(clock == emu::ClockMode::kVirtual), step_ms_(step_ms) {}

  /// A wait begins with `frame` on the monitor; `clock_readings` is how many
  /// times the program has read the clock so far. The same picture as the
  /// one before makes its hold longer, not a new frame.
  void wait_begins(const emu::Frame& frame, bool key, uint64_t clock_readings);
  /// The run has ended: the last hold ends, and the capture is written to
  /// `file` (atomically). False with *status 73 or 74 and *error; throws
  /// std::bad_alloc when the encoder finds no memory.
  bool finish(const std::filesystem::path& file, uint64_t clock_readings, int* status, std::string* error);
  size_t frames() const { return held_.size(); }

 private:
  struct Held {
    int width = 0, height = 0;
    bool in_range = true;
    emu::MonitorTiming timing;
    emu::Font notice_font;  // out of range: what the monitor writes its notice in
    std::string packed;     // the RGB pixels, deflated
    long duration_ms = 0;
  };
  void end_hold(uint64_t clock_readings);

  bool virtual_;
  int step_ms_;
  std::vector<Held> held_;
  bool holding_ = false;
  bool hold_key_ = false;
  uint64_t hold_readings_ = 0;
  std::chrono::steady_clock::time_point hold_start_;
};

/// Checks at the start of a run that `file` can be created (a temporary
/// file beside it is made and removed). False with *error.
bool can_create_beside(const std::filesystem::path& file, std::string* error);

}  // namespace host
