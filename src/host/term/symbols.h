// Pictures as symbol art: block, half and quadrant characters with a
// foreground and a background colour each, made by libchafa.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>

#include "host/term/output.h"

namespace host::term {

class SymbolCanvas {
 public:
  SymbolCanvas();
  ~SymbolCanvas();
  SymbolCanvas(const SymbolCanvas&) = delete;
  SymbolCanvas& operator=(const SymbolCanvas&) = delete;

  /// False when the program was built without libchafa.
  static bool available();
  /// How many threads the library may use; call before the first convert().
  static void set_threads(int n);

  /// Turns an RGB picture (3 bytes a pixel, rows packed) into cols x rows
  /// cells, given to `put` left to right, top to bottom.
  void convert(const uint8_t* rgb, int width, int height, int cols, int rows,
               const std::function<void(int col, int row, const Cell&)>& put);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace host::term
