// vtu in the page: the command line comes from the page's address, the
// machine directory lives in the page's memory (filled from IndexedDB before
// main, written back at every commit) and the canvas is the window.
#include <emscripten.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "host/cli/app.h"
#include "host/core/fatal.h"
#include "host/machine/store.h"

extern "C" {
void vtu_page_ended(int status);
// The page copies the machine directory into IndexedDB, in one transaction.
void vtu_page_committed(const char* dir);
}

namespace {

class IndexedDbStore : public host::MachineStore {
 public:
  void committed(const host::MachineDir& dir) override { vtu_page_committed(dir.root.c_str()); }
};

}  // namespace

int main(int argc, char** argv) {
  // As a shell leaves it (the page's C library starts at 0777: nothing
  // readable that the host writes with the mask applied).
  umask(022);
  setenv("VTU_MACHINE", "/vtu/machine", 0);
  setenv("VTU_DISPLAY", "window", 0);
  (void)chdir("/home/web_user");
  IndexedDbStore store;
  host::set_machine_store(&store);
  const int status =
      host::run_guarded("vtu", [&] { return host::run_vtu(std::vector<std::string>(argv + 1, argv + argc)); });
  // Told here: after a wait main's own return value does not reach the page.
  vtu_page_ended(status);
  host::set_machine_store(nullptr);
  return status;
}
