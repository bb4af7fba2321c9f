// The store a machine directory's commits go to: it hears of each commit
// once it is whole (machine.txt names files that are all there), and of
// none that wrote nothing.
#include "host/machine/store.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "host/machine/commit.h"
#include "test_support/helpers.h"

namespace host {
namespace {

// Records, at each commit it hears of, what the directory then holds.
class RecordingStore : public MachineStore {
 public:
  void committed(const MachineDir& dir) override {
    MachineState state;
    std::vector<uint8_t> memory;
    std::string error;
    seen.push_back(read_machine_files(dir, &state, &memory, &error) ? state.bios.mode : -1);
  }
  std::vector<int> seen;
};

TEST(MachineStore, HearsOfEachWholeCommitAndOfNoEmptyOne) {
  test_support::TempDir t;
  const MachineDir dir{t.path()};
  RecordingStore store;
  set_machine_store(&store);
  MachineState state;
  std::vector<uint8_t> memory(installed_vram(state.straps.memory), 0x11);
  Committer committer(dir);
  committer.start_from(nullptr, {});
  std::string error;
  state.bios.mode = 0x03;
  ASSERT_TRUE(committer.commit(state, memory, false, &error)) << error;
  ASSERT_TRUE(committer.commit(state, memory, std::vector<uint32_t>{}, false, &error)) << error;  // nothing new
  state.bios.mode = 0x12;
  memory.assign(memory.size(), 0x22);
  ASSERT_TRUE(committer.commit(state, memory, true, &error)) << error;
  set_machine_store(nullptr);
  EXPECT_EQ(store.seen, (std::vector<int>{0x03, 0x12}));
  // Back to the directory's own store: nothing more is heard.
  ASSERT_TRUE(committer.commit(state, memory, true, &error)) << error;
  EXPECT_EQ(store.seen.size(), 2u);
}

}  // namespace
}  // namespace host
