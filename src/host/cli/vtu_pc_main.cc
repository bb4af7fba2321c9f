// vtu-pc: shows and changes the emulated machine.
#include <cstdio>
#include <string>
#include <vector>

#include "host/cli/app.h"
#include "host/core/fatal.h"

int main(int argc, char** argv) {
  return host::run_guarded(
      "vtu-pc", [&] { return host::run_vtu_pc(std::vector<std::string>(argv + 1, argv + argc), stdout, stderr); });
}
