/*
 * Writes keys to a file as script tokens, each followed by a space, and ends the line on close;
 * while no file is open, keys are accepted but not written.
 */
#include "host/core/key_record.h"

#include <cerrno>
#include <cstring>

#include "emu/keyboard.h"
#include "host/core/quote.h"

namespace host {

bool KeyRecord::open(const std::string& file, std::string* why) {
  if (file.empty()) return true;
  file_.reset(std::fopen(file.c_str(), "w"));
  if (!file_) {
    if (why) *why = "cannot write " + shown_text(file) + ": " + std::strerror(errno);
    return false;
  }
  return true;
}

bool KeyRecord::note(uint16_t key) {
  if (!file_) return true;
  const std::string token = emu::key_script_token(key);
  if (token.empty()) return false;
  std::fputs(token.c_str(), file_.get());
  std::fputc(' ', file_.get());
  // Flushed after each key, so the keys so far have left the stdio buffer even if the process ends
  // without close.
  std::fflush(file_.get());
  return true;
}

void KeyRecord::close() {
  if (!file_) return;
  std::fputc('\n', file_.get());
  file_.reset();
}

}  // namespace host
