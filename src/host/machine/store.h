// Where the commits of a machine directory are kept. A native directory
// keeps them itself: a commit is in place once machine.txt is renamed onto
// the old one (commit.h), and nothing more is needed. The page's directory
// lives in the page's memory and is kept in IndexedDB: there each commit is
// carried over whole, in one transaction (src/host/web/).
#pragma once
#include "host/machine/machine_dir.h"

namespace host {

class MachineStore {
 public:
  virtual ~MachineStore() = default;
  /// A commit of `dir` is complete: machine.txt names it, and the files of
  /// the commit before are gone.
  virtual void committed(const MachineDir& dir) = 0;
};

/// The store every commit goes to: the native directory's own unless
/// set_machine_store named another (which must outlive the commits).
MachineStore& machine_store();
void set_machine_store(MachineStore* store);

}  // namespace host
