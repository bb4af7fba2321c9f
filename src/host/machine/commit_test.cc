// Commits and readers of one machine directory at the same time: whatever
// moment a reader comes, it gets one commit whole, never the text of one
// with the video memory of another.
#include "host/machine/commit.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "host/machine/testing/distinct_commits.h"
#include "test_support/helpers.h"

namespace host {
namespace {

TEST(Commit, AReaderNeverGetsTheTextOfOneCommitWithTheMemoryOfAnother) {
  test_support::TempDir t;
  const MachineDir dir{t.path()};
  // Three states in turn, so that each of the writer's two files gets
  // another one every time it is written again.
  const testing::DistinctCommits c;
  Committer committer(dir);
  committer.start_from(nullptr, {});
  std::string error;
  ASSERT_TRUE(committer.commit(c.states[0], c.memories[0], false, &error)) << error;

  std::atomic<bool> done{false};
  std::atomic<int> commits{0};
  std::thread writer([&] {
    std::string why;
    for (int i = 0; !done && i < 20000; ++i) {
      if (!committer.commit(c.states[i % 3], c.memories[i % 3], false, &why)) break;
      ++commits;
      std::this_thread::sleep_for(std::chrono::microseconds(300));
    }
  });
  // The writer commits far faster than a program waits: a reader may give
  // up ("replaced again and again"), but what it returns is one commit.
  int reads = 0, mixed = 0, failed = 0;
  std::string problem;
  for (int attempt = 0; attempt < 40 && reads < 15; ++attempt) {
    MachineState s;
    std::vector<uint8_t> memory;
    if (!read_machine_files(dir, &s, &memory, &problem)) {
      if (problem.find("replaced again and again") == std::string::npos) ++failed;
      continue;
    }
    ++reads;
    if (!c.whole(s, memory)) ++mixed;
  }
  done = true;
  writer.join();
  EXPECT_EQ(failed, 0) << problem;
  EXPECT_GT(reads, 0) << "no read got through";
  EXPECT_EQ(mixed, 0);
  EXPECT_GE(commits, 10) << "the writer hardly committed while the reads went on";
}

}  // namespace
}  // namespace host
