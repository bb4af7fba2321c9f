// Snapshots: the picture at every wait of the program, saved as numbered PNG
// files (and, for text modes, a text dump beside each).
#pragma once
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "emu/frame.h"
#include "host/outputs/png.h"

namespace host {

/// The text dump of a text frame: `rows` lines of the characters (code page
/// 437 shown as Unicode, UTF-8), one empty line, then `rows` lines of the
/// attributes, two upper-case hex digits a cell with no separator (cell c of
/// a row at characters 2c and 2c+1). Every line ends "\n". Empty for
/// graphics frames.
std::string text_dump(const emu::Frame& frame);

/// The number after the highest "NNNN-..." file in `dir` (1 when none).
int next_snapshot_number(const std::filesystem::path& dir);

/// Writes `frame` as a PNG file (encode_png), atomically, with `extra` tEXt
/// chunks after its own. *status: EX_CANTCREAT or EX_IOERR on failure.
bool write_png_file(const std::filesystem::path& path, const emu::Frame& frame, std::string* error,
                    const std::vector<std::pair<std::string, std::string>>& extra = {}, int* status = nullptr);

/// One picture in place in the snapshot folder.
struct WrittenPicture {
  int number = 0;                                           // NNNN of its name
  std::filesystem::path png;                                // NNNN-mode-XXh.png
  std::filesystem::path text;                               // NNNN-mode-XXh.txt, or empty for a graphics screen
  std::vector<std::pair<std::string, std::string>> chunks;  // its tEXt chunks (text_chunks, then the extra ones)
  int width = 0, height = 0;                                // the picture's size
};

/// The snapshots of a run: write() hands a frame over and returns at once;
/// a worker thread encodes and writes the pictures one after another, in the
/// order they came. A process that may run on one processor only (and the
/// browser's build) writes each picture in write() instead. After the first
/// failure nothing more is written.
class SnapshotWriter {
 public:
  SnapshotWriter() = default;
  ~SnapshotWriter();  // finish()
  SnapshotWriter(const SnapshotWriter&) = delete;
  SnapshotWriter& operator=(const SnapshotWriter&) = delete;

  /// Creates `dir` where missing and numbers on from its files.
  bool open(const std::filesystem::path& dir, std::string* error);
  /// Called on the worker thread after each picture is in place, in order
  /// (set before the first write).
  std::function<void(const WrittenPicture&)> on_written;
  /// Queues NNNN-mode-XXh.png (and NNNN-mode-XXh.txt for text modes); waits
  /// only while a few pictures are still being written. False once a write
  /// has failed: the frame is dropped.
  bool write(emu::Frame frame, std::vector<std::pair<std::string, std::string>> extra = {});

  struct Outcome {
    int written = 0;             // pictures in place
    int status = 0;              // 0, EX_CANTCREAT (a file could not be created) or EX_IOERR (writing failed)
    std::string error;           // the first failure, naming the file
    bool out_of_memory = false;  // the worker found no memory (status EX_SOFTWARE)
  };
  /// Waits until every queued picture is written; the outcome of them all.
  Outcome finish();
  /// Pictures in place so far.
  int count() const;
  const std::filesystem::path& dir() const { return dir_; }

 private:
  struct Job {
    emu::Frame frame;
    int number;
    std::vector<std::pair<std::string, std::string>> extra;  // tEXt chunks after the picture's own
  };
  void work();
  void run(const Job& job);  // write_one, a failure to allocate told in the outcome
  void write_one(const Job& job);

  std::filesystem::path dir_;
  int next_ = 1;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Job> queue_;
  bool busy_ = false;  // the worker holds a frame taken from the queue
  bool stopping_ = false;
  bool threaded_ = true;  // pictures are written on the worker thread, else in write()
  std::thread worker_;
  PngEncoder encoder_;  // the worker's
  Outcome outcome_;
};

/// Writes `bytes` to `path` through a temporary file in the same folder and
/// a rename. 0, EX_CANTCREAT or EX_IOERR, with *error naming the file.
int write_output_file(const std::filesystem::path& path, std::string_view bytes, std::string* error);

}  // namespace host
