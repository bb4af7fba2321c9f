#include "host/core/output_file.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <string>

#include "test_support/helpers.h"

namespace host {
namespace {

using namespace test_support;

// A file that can take only 1000 bytes: what reached it is counted, the rest
// of the writes are dropped without stopping the writer, and the end says why.
TEST(OutputFile, AWriteThatFailsIsReportedAtTheEndWithWhatTheFileHolds) {
  TempDir t;
  OutputFile f;
  std::string why;
  ASSERT_TRUE(f.create((t / "trace.txt").string(), &why)) << why;
  struct rlimit old {};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
  auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = old;
  small.rlim_cur = 1000;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  const std::string line = "a line of 20 bytes.\n";
  for (int i = 0; i < 500; ++i) EXPECT_EQ(std::fputs(line.c_str(), f.stream()), 1) << i;
  const bool ok = f.finish(&why);
  setrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, old_handler);
  EXPECT_FALSE(ok);
  EXPECT_EQ(why, "File too large");
  EXPECT_EQ(f.bytes_written(), 1000u);
  EXPECT_EQ(f.lines_written(), 50u);
  EXPECT_EQ(read_file(t / "trace.txt").size(), 1000u);

  OutputFile g;
  ASSERT_TRUE(g.create((t / "whole.txt").string(), &why));
  std::fputs(line.c_str(), g.stream());
  EXPECT_TRUE(g.finish(&why));
  EXPECT_EQ(read_file(t / "whole.txt"), line);
  EXPECT_EQ(g.lines_written(), 1u);
}

}  // namespace
}  // namespace host
