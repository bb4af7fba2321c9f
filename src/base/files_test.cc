/*
 * Exercises whole-file reading and full writing against real files in a temporary directory, which
 * the fixture makes anew for each test and removes afterwards. Content goes out through streams or
 * raw descriptors and is compared byte for byte.
 */
#include "base/files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>

namespace base {
namespace {

namespace fs = std::filesystem;

class FilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp overwrites the X's in place, so the template has to be a writable array.
    char tmpl[] = "/tmp/vtu-base-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    dir = tmpl;
  }
  void TearDown() override { fs::remove_all(dir); }
  fs::path dir;
};

TEST_F(FilesTest, AWholeFileComesBackByteForByte) {
  std::string bytes = "line\r\n";
  // The explicit length keeps the NUL, which would otherwise end the literal.
  bytes += std::string("\0\x1A\xFF", 3);
  bytes += std::string(100000, 'x');
  { std::ofstream(dir / "a.bin", std::ios::binary) << bytes; }
  std::string read;
  EXPECT_TRUE(read_file(dir / "a.bin", &read));
  EXPECT_EQ(read, bytes);
  EXPECT_EQ(read_file(dir / "a.bin"), bytes);

  { std::ofstream(dir / "empty"); }
  // Old content must be replaced, and an empty file counts as success.
  read = "old";
  EXPECT_TRUE(read_file(dir / "empty", &read));
  EXPECT_EQ(read, "");
}

TEST_F(FilesTest, AFileThatCannotBeReadIsSaid) {
  std::string read = "untouched";
  EXPECT_FALSE(read_file(dir / "missing", &read));
  EXPECT_EQ(read, "untouched");
  EXPECT_EQ(read_file(dir / "missing"), "");
}

TEST_F(FilesTest, WriteAllWritesEveryByteOrSaysWhy) {
  const std::string bytes = std::string(300000, 'q') + std::string("\0end", 4);
  int fd = ::open((dir / "out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  ASSERT_GE(fd, 0);
  EXPECT_TRUE(write_all(fd, bytes));
  EXPECT_TRUE(write_all(fd, "")) << "nothing to write is no failure";
  ::close(fd);
  EXPECT_EQ(read_file(dir / "out"), bytes);

  fd = ::open((dir / "out").c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  // Cleared so that the EBADF below can only come from write_all on the read-only descriptor.
  errno = 0;
  EXPECT_FALSE(write_all(fd, "x"));
  EXPECT_EQ(errno, EBADF);
  ::close(fd);

  // On Linux this device refuses writes with ENOSPC; where it cannot be opened, the check is
  // skipped.
  fd = ::open("/dev/full", O_WRONLY);
  if (fd >= 0) {
    EXPECT_FALSE(write_all(fd, bytes));
    EXPECT_EQ(errno, ENOSPC);
    ::close(fd);
  }
}

}  // namespace
}  // namespace base
