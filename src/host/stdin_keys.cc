/*
 * Reads standard input byte by byte and turns each byte into a key code. read waits for a byte
 * within its time limit and passes it to key_of_byte, which names the key and looks it up through
 * the key script parser. Bytes that stand for no key are dropped and the wait goes on.
 */
#include "host/stdin_keys.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <string>
#include <vector>

#include "emu/keyboard.h"
#include "host/signals.h"
#include "emu/machine.h"

namespace host {

namespace {

uint16_t key_of_token(const std::string& token) {
  std::vector<uint16_t> keys;
  std::string error;
  if (!emu::parse_key_script(token, &keys, &error) || keys.size() != 1) return 0;
  return keys[0];
}

}  // namespace

std::optional<uint16_t> key_of_byte(uint8_t byte, bool after_cr) {
  std::string token;
  switch (byte) {
    case '\r': token = "ENTER"; break;
    case '\n':
      // CR LF counts as one Enter.
      if (after_cr) return std::nullopt;
      token = "ENTER";
      break;
    case 0x1B: token = "ESC"; break;
    case '\t': token = "TAB"; break;
    case ' ': token = "SPACE"; break;
    case 0x08:
    case 0x7F: token = "BKSP"; break;
    default:
      if (byte < 0x21 || byte > 0x7E) return std::nullopt;
      token = std::string(1, static_cast<char>(byte));
  }
  uint16_t key = key_of_token(token);
  if (key == 0) return std::nullopt;
  return key;
}

std::optional<uint16_t> StdinKeys::read(int timeout_ms) {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(std::max(timeout_ms, 0));
  while (!ended_) {
    int wait = timeout_ms;
    if (timeout_ms > 0) {
      // A byte that is no key, or a signal, must not stretch the wait.
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
      wait = static_cast<int>(std::max<long long>(left, 0));
    }
    pollfd p{fd_, POLLIN, 0};
    int ready = ::poll(&p, 1, wait);
    if (ready < 0 && errno == EINTR && stop_signal()) return std::nullopt;
    if (ready < 0 && errno == EINTR) continue;
    // A hang-up alone is not the end: bytes may still be waiting, and read returns 0 once they are
    // gone.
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
    // Kept in the object, so a line feed that arrives in a later call is still matched with its
    // carriage return.
    after_cr_ = byte == '\r';
    if (auto key = key_of_byte(byte, after_cr)) return key;
  }
  // The program polls without waiting as often as it waits: once the input
  // has ended no poll may come back empty-handed for ever.
  if (timeout_ms >= 0) throw emu::KeysExhausted("standard input has ended");
  // Only a wait without limit, with a negative timeout_ms, gets here.
  return std::nullopt;
}

}  // namespace host
