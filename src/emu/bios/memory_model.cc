#include "emu/bios/memory_model.h"

namespace emu {

const MemoryModel& memory_model(Model model) {
  switch (model) {
    case Model::text: return text_model(false);
    case Model::mono_text: return text_model(true);
    case Model::cga4: return cga_model(2);
    case Model::cga2: return cga_model(1);
    case Model::planar: return planar_model();
    case Model::vga256:
    case Model::packed: return packed_model();
    case Model::direct15:
    case Model::direct16:
    case Model::direct24: return direct_model(model);
  }
  return text_model(false);
}

}  // namespace emu
