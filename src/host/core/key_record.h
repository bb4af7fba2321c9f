// --record=FILE: the keys typed on a display, written as a key script that
// --keys can play back.
#pragma once
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

namespace host {

class KeyRecord {
 public:
  ~KeyRecord() { close(); }

  /// Creates `file` for the script (no file, nothing recorded, when it is
  /// empty); false with the reason in *why when it cannot be written.
  bool open(const std::string& file, std::string* why);
  /// False for a key no script can name: the display drops it, so that a
  /// replay stays exact. True for every other key, recorded or not.
  bool note(uint16_t key);
  /// Ends the script's line and closes the file.
  void close();

 private:
  struct Closer {
    void operator()(std::FILE* f) const { std::fclose(f); }
  };
  std::unique_ptr<std::FILE, Closer> file_;
};

}  // namespace host
