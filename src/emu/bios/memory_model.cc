/*
 * Maps a memory model to the object that draws in it. Two 256-colour models share one object, and
 * the CGA pair differs in bits per pixel.
 */
#include "emu/bios/memory_model.h"

namespace emu {

const MemoryModel& memory_model(Model model) {
  switch (model) {
    case Model::kText: return text_model(false);
    case Model::kMonoText: return text_model(true);
    case Model::kCga4: return cga_model(2);
    case Model::kCga2: return cga_model(1);
    case Model::kPlanar: return planar_model();
    case Model::kVga256:
    case Model::kPacked: return packed_model();
    case Model::kDirect15:
    case Model::kDirect16:
    case Model::kDirect24: return direct_model(model);
  }
  // For values outside the enumerators.
  return text_model(false);
}

}  // namespace emu
