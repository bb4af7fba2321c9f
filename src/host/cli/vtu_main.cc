// vtu: runs the program on the emulated PC of a machine directory.
#include <string>
#include <vector>

#include "host/cli/app.h"
#include "host/core/fatal.h"

int main(int argc, char** argv) {
  return host::run_guarded("vtu", [&] { return host::run_vtu(std::vector<std::string>(argv + 1, argv + argc)); });
}
