/*
 * Keeps what the monitor showed at each wait and writes it as one animation. wait_begins() ends
 * the hold before it, then adds the new picture or, if nothing changed, lets the last one run on.
 * finish() ends the last hold, chooses a canvas for the sizes seen, and unpacks, stretches and
 * encodes the pictures one at a time. Pixels stay deflated in between, which keeps a long run
 * small in memory.
 */
#include "host/outputs/capture.h"

#include <sysexits.h>

#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <new>

#include "emu/monitor.h"
#include "host/core/quote.h"
#include "host/outputs/animation.h"
#include "host/outputs/report.h"
#include "host/screen/notice.h"

namespace host {

namespace fs = std::filesystem;

namespace {

// Level 1 trades size for speed, as this runs at each wait with a picture in range. Equal pixels
// give equal packed bytes, which wait_begins() relies on to compare pictures without unpacking
// them.
std::string deflate_bytes(const emu::SharedArray<uint8_t>& bytes) {
  uLongf size = compressBound(static_cast<uLong>(bytes.size()));
  std::string out(size, '\0');
  if (compress2(reinterpret_cast<Bytef*>(out.data()), &size, bytes.data(), static_cast<uLong>(bytes.size()), 1) != Z_OK)
    return {};
  out.resize(size);
  return out;
}

// The result has exactly `size` bytes: data that fails to unpack, or has another length, becomes
// black.
std::vector<uint8_t> inflate_bytes(const std::string& packed, size_t size) {
  std::vector<uint8_t> out(size);
  uLongf got = static_cast<uLongf>(size);
  if (uncompress(out.data(), &got, reinterpret_cast<const Bytef*>(packed.data()), static_cast<uLong>(packed.size())) !=
          Z_OK ||
      got != size)
    out.assign(size, 0);
  return out;
}

}  // namespace

// The height must hold the tallest picture and three quarters of the widest, rounded up; the width
// follows from it. For 720x400 that is max(400, 540) = 540 and (2160 + 2) / 3 = 720. An empty list
// gives 2x1.
CanvasSize capture_canvas(const std::vector<CanvasSize>& pictures) {
  int height = 1;
  for (const CanvasSize& p : pictures) height = std::max({height, p.height, (p.width * 3 + 3) / 4});
  int width = (height * 4 + 2) / 3;
  for (const CanvasSize& p : pictures) width = std::max(width, p.width);
  return {width, height};
}

std::vector<uint8_t> stretch_to_canvas(const std::vector<uint8_t>& rgb, int width, int height, CanvasSize canvas) {
  std::vector<uint8_t> out(static_cast<size_t>(canvas.width) * canvas.height * 3, 0);
  // A picture with no size or too few bytes leaves the canvas black rather than being read past
  // its end.
  if (width <= 0 || height <= 0 || rgb.size() < static_cast<size_t>(width) * height * 3) return out;
  // The source column of each canvas column, worked out once and used for every row.
  std::vector<int> column(static_cast<size_t>(canvas.width));
  for (int x = 0; x < canvas.width; ++x)
    column[static_cast<size_t>(x)] = static_cast<int>(int64_t{x} * width / canvas.width);
  for (int y = 0; y < canvas.height; ++y) {
    const uint8_t* src = rgb.data() + static_cast<size_t>(int64_t{y} * height / canvas.height) * width * 3;
    uint8_t* dst = out.data() + static_cast<size_t>(y) * canvas.width * 3;
    for (int x = 0; x < canvas.width; ++x) std::memcpy(dst + x * 3, src + column[static_cast<size_t>(x)] * 3, 3);
  }
  return out;
}

// Adds the open hold's length to the last picture, and does nothing when no hold is open.
void CaptureRecorder::end_hold(uint64_t clock_readings) {
  if (!holding_ || held_.empty()) return;
  long ms;
  // On the virtual clock a timed wait lasts as long as its readings moved the clock: 8 readings of
  // 250 ms make 2000 ms.
  if (virtual_) {
    ms = hold_key_ ? kVirtualKeyHoldMs
                   : static_cast<long>((clock_readings - hold_readings_) * static_cast<uint64_t>(step_ms_));
  } else {
    ms = static_cast<long>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - hold_start_).count());
  }
  held_.back().duration_ms += ms;
  holding_ = false;
}

void CaptureRecorder::wait_begins(const emu::Frame& frame, bool key, uint64_t clock_readings) {
  // Must come before the new picture is pushed, since the time goes to held_.back().
  end_hold(clock_readings);
  Held h;
  h.width = frame.width;
  h.height = frame.height;
  h.in_range = frame.in_range;
  h.timing = frame.timing;
  h.notice_font = frame.notice_font;
  if (frame.in_range) h.packed = deflate_bytes(frame.rgb);
  // Out of range, the notices are compared and not the timings: two modes that bring up the same
  // notice look alike on the monitor.
  const bool same = !held_.empty() && held_.back().width == h.width && held_.back().height == h.height &&
                    held_.back().in_range == h.in_range &&
                    (h.in_range ? held_.back().packed == h.packed
                                : emu::out_of_range_notice(held_.back().timing) == emu::out_of_range_notice(h.timing));
  if (!same) held_.push_back(std::move(h));
  holding_ = true;
  hold_key_ = key;
  hold_readings_ = clock_readings;
  // Taken after the packing above, so that work does not count as hold time.
  hold_start_ = std::chrono::steady_clock::now();
}

bool CaptureRecorder::finish(const fs::path& file, uint64_t clock_readings, int* status, std::string* error) {
  end_hold(clock_readings);
  if (held_.empty()) {
    *error = shown_text(file.string()) + ": the run showed no screen to capture";
    *status = EX_CANTCREAT;
    return false;
  }
  std::vector<CanvasSize> sizes;
  for (const Held& h : held_) sizes.push_back({h.width, h.height});
  const CanvasSize canvas = capture_canvas(sizes);

  AnimationEncoder encoder(canvas.width, canvas.height);
  for (const Held& h : held_) {
    const std::vector<uint8_t> rgb =
        h.in_range ? stretch_to_canvas(inflate_bytes(h.packed, static_cast<size_t>(h.width) * h.height * 3), h.width,
                                       h.height, canvas)
                   : screen::out_of_range_picture(h.timing, h.notice_font, canvas.width, canvas.height);
    if (!encoder.add(rgb.data(), static_cast<int>(std::max<long>(h.duration_ms, kShortestFrameMs)))) break;
  }
  std::string bytes, why;
  // The frames and the canvas are sizes the encoder takes: it fails only
  // where it finds no memory, and the run ends as on any other allocation
  // that fails.
  if (!encoder.finish(&bytes, &why)) throw std::bad_alloc();
  return write_report_file(file, bytes, status, error, "the capture");
}

// Making a real temporary file tests the folder's permissions before the run starts, not after it.
bool can_create_beside(const fs::path& file, std::string* error) {
  std::string temp = file.string() + ".XXXXXX";
  const int fd = ::mkstemp(temp.data());
  if (fd < 0) {
    *error = shown_text(file.string()) + ": cannot create the capture (" + std::strerror(errno) + ")";
    return false;
  }
  ::close(fd);
  ::unlink(temp.c_str());
  std::error_code ec;
  // A folder named like the capture does not stop the temporary file beside it, so it needs a
  // check of its own.
  if (fs::is_directory(file, ec)) {
    *error = shown_text(file.string()) + ": cannot create the capture (a folder of that name is in the way)";
    return false;
  }
  return true;
}

}  // namespace host
