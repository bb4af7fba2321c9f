#include "host/machine/store.h"

namespace host {

namespace {

// The directory on the disk is the store: the commit's rename did it all.
class OwnDirectory : public MachineStore {
 public:
  void committed(const MachineDir&) override {}
};

OwnDirectory own_directory;
MachineStore* current = &own_directory;

}  // namespace

MachineStore& machine_store() { return *current; }

void set_machine_store(MachineStore* store) { current = store ? store : &own_directory; }

}  // namespace host
