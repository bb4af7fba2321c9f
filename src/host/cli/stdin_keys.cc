/*
 * Turns bytes from standard input into BIOS-style key words, waiting with poll for at most the
 * time the caller allows. Bytes that are no key are skipped, and the end of input is remembered
 * across calls.
 */
#include "host/cli/stdin_keys.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include "emu/machine.h"
#include "emu/us_keyboard.h"
#include "host/core/signals.h"

namespace host {

std::optional<uint16_t> key_of_stdin_byte(uint8_t byte, bool after_cr) {
  switch (byte) {
    case '\r': return emu::named_key("ENTER");
    case '\n':
      if (after_cr) return std::nullopt;
      return emu::named_key("ENTER");
    case 0x1B: return emu::named_key("ESC");
    case '\t': return emu::named_key("TAB");
    case ' ': return emu::named_key("SPACE");
    case 0x08:
    case 0x7F: return emu::named_key("BKSP");
    default:
      if (byte < 0x21 || byte > 0x7E) return std::nullopt;
      // Scan code in the high byte, character in the low: with scan code 1Eh, 'a' (61h) gives
      // 1E61h.
      return static_cast<uint16_t>(emu::scan_code_of(static_cast<char>(byte)) << 8 | byte);
  }
}

std::optional<uint16_t> StdinKeys::read(int timeout_ms) {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(std::max(timeout_ms, 0));
  while (!ended_) {
    int wait = timeout_ms;
    if (timeout_ms > 0) {
      // A byte that is no key, or a signal, must not stretch the wait.
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
      // Clamped at 0 because poll takes a negative time as waiting without limit.
      wait = static_cast<int>(std::max<long long>(left, 0));
    }
    pollfd p{fd_, POLLIN, 0};
    int ready = ::poll(&p, 1, wait);
    // Only a stop signal ends the wait; other interruptions poll again.
    if (ready < 0 && errno == EINTR && stop_signal()) return std::nullopt;
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0 || (p.revents & (POLLERR | POLLNVAL))) {
      ended_ = true;
      break;
    }
    if (ready == 0) return std::nullopt;
    unsigned char byte = 0;
    ssize_t n = ::read(fd_, &byte, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ended_ = true;
      break;
    }
    bool after_cr = after_cr_;
    // Kept in the object so that CR and LF read by separate calls still make one ENTER.
    after_cr_ = byte == '\r';
    if (auto key = key_of_stdin_byte(byte, after_cr)) return key;
  }
  // The program polls without waiting as often as it waits: once the input
  // has ended no poll may come back empty-handed for ever.
  if (timeout_ms >= 0) throw emu::KeysExhausted("standard input has ended");
  return std::nullopt;
}

}  // namespace host
