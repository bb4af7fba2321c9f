/*
 * Turns frames into plain lines of text and typed lines into queued key codes, all over one
 * terminal descriptor. present() keeps the newest frame and writes it at once unless the status
 * says the program waits for a key. In that case read_key() writes it together with a prompt, but
 * only after the queue of earlier keys is used up. It then polls, gathers bytes in typed_, and
 * take_lines() turns the whole lines into keys for the queue. The flags pending_, asked_again_ and
 * at_prompt_ carry between these calls what has still to be written.
 */
#include "host/term/line_display.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <deque>

#include "base/files.h"
#include "emu/keyboard.h"
#include "emu/monitor.h"
#include "emu/us_keyboard.h"
#include "host/core/cp437.h"
#include "host/core/key_record.h"
#include "host/core/signals.h"
#include "host/term/glyphs.h"
#include "host/term/viewport.h"
#include "host/term/words.h"

namespace host::term {
namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* kKeyWords =
    "ENTER ESC UP DOWN LEFT RIGHT HOME END PGUP PGDN TAB SPACE BKSP F1-F12, or a character such as y";

void trim_end(std::string* s) {
  while (!s->empty() && s->back() == ' ') s->pop_back();
}

std::vector<std::string> text_lines(const emu::Frame& f) {
  std::vector<std::string> lines;
  const Focus lit = highlighted_row(f);
  for (int r = 0; r < f.rows; ++r) {
    std::string line = r == lit.row ? "> " : "  ";
    for (int c = 0; c < f.cols; ++c) {
      const size_t i = static_cast<size_t>(r) * f.cols + c;
      // A cell missing from the frame counts as a grey-on-black blank, so a short cell buffer is
      // never read past its end.
      const uint16_t w = i < f.cells.size() ? f.cells[i] : 0x0720;
      // With blinking enabled the top attribute bit is not part of the paper colour: 0x99 has ink
      // 9 on paper 1 and shows, while without blinking its paper is 9 too and it is written as a
      // blank.
      const uint8_t attr = w >> 8;
      // A character drawn in its paper's colour does not show.
      const bool shows = (attr & 0x0F) != (f.blink_enabled ? (attr >> 4) & 7 : attr >> 4);
      append_utf8(line, shows ? cp437_to_unicode(static_cast<uint8_t>(w)) : U' ');
    }
    // A blank row loses its gutter as well and becomes an empty string.
    trim_end(&line);
    lines.push_back(std::move(line));
  }
  return lines;
}

std::vector<std::string> picture_lines(const emu::Frame& f) {
  std::vector<std::string> lines;
  const TextGrid grid = text_grid(f);
  if (grid.cols <= 0) return lines;
  const GlyphReader reader(f.font);
  for (const WordRun& run : read_words(reader, f, grid)) {
    while (static_cast<int>(lines.size()) <= run.row) lines.emplace_back("  ");
    std::string& line = lines[static_cast<size_t>(run.row)];
    // Runs of a row come left to right: blanks up to this one's column.
    int at = 0;
    // Counts characters, not bytes, by skipping UTF-8 continuation bytes; the two gutter blanks
    // are left out.
    for (size_t k = 2; k < line.size(); ++k) at += (static_cast<unsigned char>(line[k]) & 0xC0) != 0x80;
    // With 5 characters so far, a run at column 8 gets 3 blanks. At least one is added, so
    // touching runs stay separate words.
    line.append(static_cast<size_t>(std::max(run.col - at, 1)), ' ');
    for (const ReadGlyph& g : run.glyphs) append_utf8(line, g.code == 0 ? U' ' : cp437_to_unicode(g.code));
  }
  return lines;
}

class LineDisplay : public Display {
 public:
  LineDisplay(int fd, std::string term_said) : fd_(fd), term_said_(std::move(term_said)) {}
  // close() must come first, as it may still write a newline to the descriptor.
  ~LineDisplay() override {
    close();
    if (fd_ >= 0) ::close(fd_);
  }

  bool open_record(const std::string& file, std::string* why) { return record_.open(file, why); }

  void set_status(const StatusInfo& status) override {
    status_ = status;
    have_status_ = true;
  }

  void present(const emu::Frame& frame) override {
    if (closed_) return;
    frame_ = frame;
    pending_ = true;
    // A screen held by the clock shows at once; one that waits for a key,
    // once the keys typed so far are used up.
    if (!have_status_ || status_.awaiting != Awaiting::kKey) show(false);
  }

  std::optional<uint16_t> read_key(int timeout_ms) override {
    // The deadline is fixed once, so an interrupted poll or a line without keys does not lengthen
    // the wait. A negative timeout waits without limit.
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(std::max(timeout_ms, 0));
    for (;;) {
      while (!keys_.empty()) {
        const uint16_t key = keys_.front();
        keys_.pop_front();
        // A key that note() answers with false is dropped, and the next one in the queue is tried.
        if (record_.note(key)) return key;
      }
      // Tested after the queue, so keys typed before the end of input are still delivered.
      if (ended_ || closed_ || stop_signal()) return std::nullopt;
      if (pending_ || asked_again_) show(true);
      int wait = -1;
      if (timeout_ms >= 0) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        wait = static_cast<int>(std::max<long long>(left, 0));
      }
      pollfd p{fd_, POLLIN, 0};
      const int ready = ::poll(&p, 1, wait);
      if (ready < 0 && errno == EINTR) continue;
      // A hang-up alone is not tested here: the read below takes what is left and then meets the
      // end.
      if (ready < 0 || (p.revents & (POLLERR | POLLNVAL))) {
        ended_ = true;
        continue;
      }
      if (ready == 0) return std::nullopt;
      char buf[512];
      const ssize_t n = ::read(fd_, buf, sizeof buf);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        ended_ = true;  // ^D, or the terminal is gone
        continue;
      }
      // A read may bring part of a line or several lines; the unfinished rest stays in typed_ for
      // the next one.
      typed_.append(buf, static_cast<size_t>(n));
      take_lines();
    }
  }

  bool input_ended() const override { return ended_ && keys_.empty(); }

  void bell() override {
    if (!closed_) write("\a");
  }

  void close() override {
    if (closed_) return;
    closed_ = true;
    if (at_prompt_) write("\n");
    record_.close();
  }

 private:
  void write(const std::string& s) { (void)base::write_all(fd_, s); }

  // The screen, when it is not the one shown last, under its status line;
  // then, when the program waits for a key, the prompt.
  void show(bool prompt) {
    std::string out;
    if (!introduced_) {
      out += "vtu: " + term_said_ + ", so the screens are shown as lines of text\n";
      introduced_ = true;
    }
    std::vector<std::string> lines = screen_lines(frame_);
    // Only the text is compared, so a change of colours that alters neither the visible characters
    // nor the marked row does not write the screen again.
    if (pending_ && lines != shown_) {
      if (have_status_) out += "-- " + status_text(status_, Clock::now()) + "\n";
      for (const std::string& line : lines) out += line + "\n";
      shown_ = std::move(lines);
    } else if (prompt && pending_ && asked_) {
      out += "(the screen is as it was)\n";
    }
    pending_ = false;
    asked_again_ = false;
    if (prompt) {
      // The first time, what to type.
      out +=
          asked_ ? "keys> " : std::string("keys, as --keys takes them (") + kKeyWords + "; an empty line is ENTER)> ";
      asked_ = true;
    }
    if (at_prompt_ && !out.empty()) out.insert(out.begin(), '\n');  // the prompt had no answer yet
    at_prompt_ = prompt;
    write(out);
  }

  // Each whole line typed: its keys, or why it has none.
  void take_lines() {
    // For "ESC\r\ny\n" the first end is at 3 and five bytes go, leaving "y\n" for the next round.
    for (size_t end; (end = typed_.find_first_of("\r\n")) != std::string::npos;) {
      const std::string line = typed_.substr(0, end);
      // CR LF is one end of line.
      typed_.erase(0, end + (typed_[end] == '\r' && end + 1 < typed_.size() && typed_[end + 1] == '\n' ? 2 : 1));
      at_prompt_ = false;
      std::vector<uint16_t> keys;
      std::string error;
      if (line.find_first_not_of(" \t") == std::string::npos) {
        keys.push_back(emu::named_key("ENTER"));
      } else if (!emu::parse_key_script(line, &keys, &error)) {
        write("vtu: " + error + "; keys are words as --keys takes them: " + kKeyWords + "\n");
        asked_again_ = true;
        continue;
      }
      // Reached only when the whole line parsed, so a line with one bad word queues none of its
      // keys.
      keys_.insert(keys_.end(), keys.begin(), keys.end());
    }
  }

  int fd_;
  std::string term_said_;
  KeyRecord record_;
  StatusInfo status_;
  bool have_status_ = false;
  emu::Frame frame_;
  bool pending_ = false;      // a screen not yet written
  bool asked_ = false;        // a prompt was written before
  bool asked_again_ = false;  // a line had no keys: the prompt again
  bool at_prompt_ = false;    // the last thing written is the prompt
  bool introduced_ = false;
  bool ended_ = false, closed_ = false;
  std::vector<std::string> shown_;
  std::string typed_;
  std::deque<uint16_t> keys_;
};

}  // namespace

std::vector<std::string> screen_lines(const emu::Frame& frame) {
  std::vector<std::string> lines;
  if (!frame.in_range)
    lines.push_back("  " + emu::out_of_range_notice(frame.timing));
  else
    lines = frame.text ? text_lines(frame) : picture_lines(frame);
  while (!lines.empty() && lines.back().find_first_not_of(' ') == std::string::npos) lines.pop_back();
  return lines;
}

std::unique_ptr<Display> make_line_display(const std::string& device, const std::string& record_file,
                                           const std::string& term_said, std::string* why) {
  const int fd = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd < 0 || !::isatty(fd)) {
    // The reason is taken before ::close, which could change errno.
    if (why) *why = device + ": " + std::strerror(errno);
    if (fd >= 0) ::close(fd);
    return nullptr;
  }
  auto display = std::make_unique<LineDisplay>(fd, term_said);
  // From here the display owns the descriptor, and its destructor closes it on this early return.
  if (!display->open_record(record_file, why)) return nullptr;
  return display;
}

}  // namespace host::term
