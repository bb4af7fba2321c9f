// Keys from the bytes of standard input, for runs without a display: the
// printable characters, CR or LF as ENTER, ESC, TAB, BS or DEL as BKSP.
#pragma once
#include <cstdint>
#include <optional>

namespace host {

/// The key word of one byte of standard input, or nullopt for a byte that is
/// no key: control bytes other than those above, bytes from 7Fh up but DEL.
/// `after_cr` tells an LF that follows a CR (one ENTER for CR LF). Unlike a
/// terminal's bytes, 01h-1Ah here are no Ctrl keys.
std::optional<uint16_t> key_of_stdin_byte(uint8_t byte, bool after_cr);

class StdinKeys {
 public:
  explicit StdinKeys(int fd = 0) : fd_(fd) {}
  /// A keyboard source: the next key, waiting at most timeout_ms for it (0
  /// only looks, -1 waits for as long as it takes). nullopt: none came in
  /// that time, or with -1 none will come (the input has ended or cannot be
  /// read). A timed read or a poll after the end throws emu::KeysExhausted.
  std::optional<uint16_t> read(int timeout_ms);

 private:
  int fd_;
  bool ended_ = false;
  bool after_cr_ = false;
};

}  // namespace host
