#include "host/outputs/snapshots.h"

#include <fcntl.h>
#include <sched.h>
#include <sysexits.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <system_error>

#include "base/files.h"
#include "host/core/cp437.h"
#include "host/core/quote.h"
#include "host/machine/machine_dir.h"
#include "host/outputs/png.h"
#include "host/outputs/report.h"

namespace host {

namespace fs = std::filesystem;

std::string text_dump(const emu::Frame& frame) {
  if (!frame.text || frame.cols <= 0 || frame.rows <= 0) return {};
  const size_t cells = static_cast<size_t>(frame.cols) * static_cast<size_t>(frame.rows);
  if (frame.cells.size() < cells) return {};
  std::string out;
  for (int r = 0; r < frame.rows; ++r) {
    for (int c = 0; c < frame.cols; ++c) {
      uint16_t cell = frame.cells[static_cast<size_t>(r) * frame.cols + c];
      append_utf8(out, cp437_to_unicode(static_cast<uint8_t>(cell & 0xFF)));
    }
    out += '\n';
  }
  out += '\n';
  static const char kHex[] = "0123456789ABCDEF";
  for (int r = 0; r < frame.rows; ++r) {
    for (int c = 0; c < frame.cols; ++c) {
      uint16_t attr = frame.cells[static_cast<size_t>(r) * frame.cols + c] >> 8;
      out += kHex[attr >> 4];
      out += kHex[attr & 0x0F];
    }
    out += '\n';
  }
  return out;
}

int next_snapshot_number(const fs::path& dir) {
  int highest = 0;
  std::error_code ec;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    size_t digits = 0;
    while (digits < name.size() && digits < 9 && name[digits] >= '0' && name[digits] <= '9') ++digits;
    if (digits == 0 || digits >= name.size() || name[digits] != '-') continue;
    highest = std::max(highest, std::stoi(name.substr(0, digits)));
  }
  return highest + 1;
}

bool write_png_file(const fs::path& path, const emu::Frame& frame, std::string* error, const TextChunks& extra,
                    int* status) {
  std::string png = encode_png(frame);
  if (png.empty() || !add_png_texts(&png, extra)) {
    *error = shown_text(path.string()) + ": the screen holds no picture to save";
    if (status) *status = EX_CANTCREAT;
    return false;
  }
  return write_file_atomically(path, png, error, true, status);
}

int write_output_file(const fs::path& path, std::string_view bytes, std::string* error) {
  const std::string target = path.string();
  const std::string temp = (path.parent_path() / ("." + path.filename().string() + ".part")).string();
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) {
    *error = shown_text(target) + ": cannot create (" + std::strerror(errno) + ")";
    return EX_CANTCREAT;
  }
  int failed = 0;
  if (!base::write_all(fd, bytes)) failed = errno != 0 ? errno : ENOSPC;  // no byte taken: a full disk
  if (::close(fd) != 0 && !failed) failed = errno;
  if (failed) {
    ::unlink(temp.c_str());
    *error = shown_text(target) + ": cannot write (" + std::strerror(failed) + ")";
    return EX_IOERR;
  }
  if (::rename(temp.c_str(), target.c_str()) != 0) {
    const int why = errno;
    ::unlink(temp.c_str());
    *error = shown_text(target) + ": cannot create (" + std::strerror(why) + ")";
    return EX_CANTCREAT;
  }
  return 0;
}

namespace {

// The processors this process may run on.
int processors_to_run_on() {
#if defined(__linux__) && !defined(__EMSCRIPTEN__)
  cpu_set_t set;
  CPU_ZERO(&set);
  if (::sched_getaffinity(0, sizeof set, &set) == 0) return CPU_COUNT(&set);
#endif
  return static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
}

}  // namespace

SnapshotWriter::~SnapshotWriter() { finish(); }

bool SnapshotWriter::open(const fs::path& dir, std::string* error) {
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (!fs::is_directory(dir, ec)) {
    *error = shown_text(dir.string()) + ": cannot create the snapshot folder";
    return false;
  }
  dir_ = dir;
  next_ = next_snapshot_number(dir);
  outcome_ = Outcome{};
#ifdef __EMSCRIPTEN__
  threaded_ = false;  // the browser's build has no threads
#else
  threaded_ = processors_to_run_on() > 1;
#endif
  return true;
}

bool SnapshotWriter::write(emu::Frame frame, TextChunks extra) {
  // A few pictures may wait: enough to keep the worker busy while the
  // program draws the next screen, few enough to bound the memory they take.
  constexpr size_t kWaiting = 3;
  // The picture of an indexed frame is written from its indices: its RGB
  // goes back to the device at once, to be drawn into again.
  if (frame.indexed) frame.rgb = {};
  std::unique_lock<std::mutex> lock(mutex_);
  if (outcome_.status != 0) return false;
  if (!threaded_) {
    // The picture is written here and now: with one processor a thread
    // could only take turns with the program, and the frame's arrays are
    // the device's own again before it draws the next picture.
    Job job{std::move(frame), next_++, std::move(extra)};
    lock.unlock();
    run(job);
    return true;
  }
  if (!worker_.joinable()) {
    stopping_ = false;
    try {
      worker_ = std::thread([this] { work(); });
    } catch (const std::system_error&) {
      throw std::bad_alloc();  // no thread: the memory for its stack ran out
    }
  }
  changed_.wait(lock, [&] { return queue_.size() < kWaiting || outcome_.status != 0; });
  if (outcome_.status != 0) return false;
  queue_.push_back(Job{std::move(frame), next_++, std::move(extra)});
  changed_.notify_all();
  return true;
}

void SnapshotWriter::work() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    changed_.wait(lock, [&] { return !queue_.empty() || stopping_; });
    if (queue_.empty()) return;
    Job job = std::move(queue_.front());
    queue_.pop_front();
    busy_ = true;
    changed_.notify_all();
    if (outcome_.status == 0) {
      lock.unlock();
      run(job);
      job = Job{};  // the frame's arrays go back before the next one is taken
      lock.lock();
    }
    busy_ = false;
    changed_.notify_all();
  }
}

void SnapshotWriter::run(const Job& job) {
  // Nothing may escape the worker thread (it would end the process), nor
  // stop the program when the picture is written in its wait: a picture
  // that finds no memory stops the snapshots, and the run tells it when
  // they are finished.
  bool no_memory = false;
  try {
    write_one(job);
  } catch (const std::bad_alloc&) {
    no_memory = true;
  } catch (const std::exception&) {
    no_memory = true;  // a library's failure to allocate, as far as this thread can tell
  }
  if (!no_memory) return;
  std::lock_guard<std::mutex> lock(mutex_);
  outcome_.status = EX_SOFTWARE;
  outcome_.out_of_memory = true;
  outcome_.error = "out of memory";
  queue_.clear();
}

void SnapshotWriter::write_one(const Job& job) {
  const emu::Frame& frame = job.frame;
  const int number = job.number;
  char stem[64];
  std::snprintf(stem, sizeof stem, "%04d-mode-%s", number, mode_name(frame.mode).c_str());
  WrittenPicture picture;
  picture.number = number;
  picture.png = dir_ / (std::string(stem) + ".png");
  std::string error;
  int status = 0;
  std::string png = encoder_.encode(frame);
  if (png.empty() || !add_png_texts(&png, job.extra)) {
    error = shown_text(picture.png.string()) + ": the screen holds no picture to save";
    status = EX_SOFTWARE;
  } else {
    status = write_output_file(picture.png, png, &error);
  }
  if (status == 0 && frame.text) {
    picture.text = dir_ / (std::string(stem) + ".txt");
    status = write_output_file(picture.text, text_dump(frame), &error);
    if (status != 0) ::unlink(picture.png.c_str());  // half a snapshot is none
  }
  if (status == 0) {
    picture.chunks = text_chunks(frame);
    picture.chunks.insert(picture.chunks.end(), job.extra.begin(), job.extra.end());
    picture.width = frame.width;
    picture.height = frame.height;
    if (on_written) on_written(picture);
  }
  std::lock_guard<std::mutex> lock(mutex_);
  if (status != 0) {
    outcome_.status = status;
    outcome_.error = error;
    queue_.clear();
  } else {
    ++outcome_.written;
  }
}

SnapshotWriter::Outcome SnapshotWriter::finish() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
    changed_.notify_all();
  }
  if (worker_.joinable()) worker_.join();
  std::lock_guard<std::mutex> lock(mutex_);
  return outcome_;
}

int SnapshotWriter::count() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return outcome_.written;
}

}  // namespace host
