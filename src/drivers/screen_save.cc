#include "drivers/screen_save.h"

#include "common/exit_status.h"
#include "common/program_values.h"
#include "platform/console.h"
#include "platform/dos.h"
#include "platform/heap.h"

namespace vtu {

namespace {

constexpr int kTextRows = 25;

// The rectangle holds screen_columns x 25 cells of two bytes; with no columns
// (a command-line run) nothing is copied.
bool rectangle_fits() { return screen_columns > 0 && screen_columns * kTextRows * 2 <= kScreenBufferBytes; }

}  // namespace

uint8_t* save_text_screen() {
  auto* buffer = static_cast<uint8_t*>(platform::heap_alloc(kScreenBufferBytes));
  if (!buffer) {
    platform::con_put_string("Allocation Failed ...\n");
    platform::exit_program(kExitAllocationFailed);
  }
  if (rectangle_fits()) platform::con_save_rect(1, 1, screen_columns, kTextRows, buffer);
  return buffer;
}

void restore_text_screen(uint8_t* buffer) {
  if (rectangle_fits()) platform::con_restore_rect(1, 1, screen_columns, kTextRows, buffer);
  platform::heap_free(buffer);
}

}  // namespace vtu
