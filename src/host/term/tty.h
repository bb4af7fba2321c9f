// The controlling terminal: raw mode, the alternate screen, and one guard
// that puts both back on every way out of the process.
#pragma once
#include <string>

#include "host/term/keys.h"

namespace host::term {

class Tty : public ByteSource {
 public:
  /// Opens the terminal device (close-on-exec); false with the reason in *why.
  bool open(const std::string& device, std::string* why);
  ~Tty() override;
  int fd() const { return fd_; }

  /// Raw input (no echo, no line editing; signals from ^C and ^Z stay).
  void enter_raw();
  /// The alternate screen, autowrap off.
  void enter_screen();
  /// Both back as they were, in mirror order.
  void leave();
  bool in_screen() const;
  /// Sends the kitty delete-all-images command when leaving the screen.
  void set_uses_kitty(bool on, bool through_tmux);
  /// The cursor's shape was set: the terminal's default is put back when
  /// leaving (a shape never set stays the user's own).
  void set_changed_cursor_shape();
  /// The title was set after the terminal saved its own: it is restored
  /// when leaving.
  void set_saved_title();

  /// Writes all of `bytes` (one write where the terminal takes it).
  void write_all(const std::string& bytes);
  /// The terminal's size in cells and (0 when unknown) pixels.
  bool size(int* cols, int* rows, int* xpix, int* ypix) const;

  /// True once after a SIGWINCH.
  static bool take_resized();
  /// True once after the process was stopped and continued.
  static bool take_resumed();

 protected:
  int read_byte(int timeout_ms) override;

 private:
  int fd_ = -1;
};

}  // namespace host::term
