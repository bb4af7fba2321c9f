// Host files behind drive C:: hard links never written through, the
// owner's write bit as the read-only attribute.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "emu/testing/dos_fixture.h"

namespace emu::testing {
namespace {

struct HostFile {
  ino_t inode;
  nlink_t links;
  mode_t mode;
};

HostFile host_file(const std::filesystem::path& p) {
  struct stat st {};
  EXPECT_EQ(::lstat(p.c_str(), &st), 0) << p;
  return {st.st_ino, st.st_nlink, static_cast<mode_t>(st.st_mode & 07777)};
}

// A file of the drive that has another name elsewhere on the host (a hard
// link) is never written through: every way of writing it gives the DOS name
// a new file and leaves the other name's bytes and inode as they were.
TEST_F(DosTest, HardLinkedFilesAreReplacedNeverWrittenThrough) {
  VTU_SKIP_IN_BROWSER_BUILD("its file system has no hard links");
  namespace fs = std::filesystem;
  struct Case {
    const char* what;
    std::function<bool()> write;  // writes "new" to c:\linked.txt
    const char* now;              // what the DOS name then holds
  };
  const Case cases[] = {
      {"open for writing",
       [] {
         int h = platform::file_open("c:\\linked.txt", "w");
         return h != platform::kNoFile && platform::file_write(h, "new\n") && platform::file_close(h);
       },
       "new\r\n"},
      {"copy onto it", [] { return platform::run_command("copy c:\\autoexec.bat c:\\linked.txt>NUL") == 0; },
       "@ECHO OFF\r\n"},
      {"open for writing, then a full disk",
       [this] {
         pc.machine().dos().set_free_bytes(2);
         int h = platform::file_open("c:\\linked.txt", "w");
         bool wrote = h != platform::kNoFile && platform::file_write(h, "new\n");
         platform::file_close(h);
         pc.machine().dos().set_free_bytes(std::nullopt);
         return !wrote;
       },
       "ne"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path outside = pc.root() / "notes.txt", linked = pc.drive_c() / "LINKED.TXT";
    fs::remove(linked);
    test_support::write_file(outside, "the user's notes\r\n");
    fs::permissions(outside, fs::perms(0640));
    fs::create_hard_link(outside, linked);
    const HostFile before = host_file(outside);
    EXPECT_TRUE(c.write());
    EXPECT_EQ(test_support::read_file(outside), "the user's notes\r\n");
    EXPECT_EQ(host_file(outside).inode, before.inode);
    EXPECT_EQ(test_support::read_file(linked), c.now);
    const HostFile now = host_file(linked);
    EXPECT_NE(now.inode, before.inode);
    EXPECT_EQ(now.links, 1u);
    EXPECT_EQ(now.mode, 0640u) << "the new file keeps the permissions";
  }
  // No temporary file is left beside them.
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(pc.drive_c())) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"AUTOEXEC.BAT", "IN.BAT", "LINKED.TXT", "OUT.TXT", "Sub", "UP"}));
}

// A file with one name is still written in place, and two names of one file
// renamed onto each other leave one.
TEST_F(DosTest, AFileWithOneNameIsWrittenInPlace) {
  namespace fs = std::filesystem;
  const HostFile autoexec = host_file(pc.drive_c() / "AUTOEXEC.BAT");
  int h = platform::file_open("c:\\autoexec.bat", "w");
  EXPECT_TRUE(platform::file_write(h, "x\n") && platform::file_close(h));
  EXPECT_EQ(host_file(pc.drive_c() / "AUTOEXEC.BAT").inode, autoexec.inode);
  VTU_SKIP_IN_BROWSER_BUILD("its file system has no hard links for the rest");
  fs::create_hard_link(pc.drive_c() / "AUTOEXEC.BAT", pc.drive_c() / "AUTOEXEC.NEW");
  EXPECT_TRUE(platform::file_rename("c:\\autoexec.new", "c:\\autoexec.bat"));
  EXPECT_FALSE(fs::exists(pc.drive_c() / "AUTOEXEC.NEW"));
  EXPECT_EQ(test_support::read_file(pc.drive_c() / "AUTOEXEC.BAT"), "x\r\n");
}

// A host file without its owner's write bit is a read-only file: it reads and
// may be renamed, but it is not written, replaced or deleted, even by root.
TEST_F(DosTest, AFileWithoutItsWriteBitIsReadOnly) {
  namespace fs = std::filesystem;
  const fs::path ro = pc.drive_c() / "RO.TXT";
  auto reset = [&] {
    fs::remove(ro);
    test_support::write_file(ro, "kept\r\n");
    fs::permissions(ro, fs::perms(0444));
  };
  struct Case {
    const char* command;  // for the command interpreter, or "" for a service
    std::function<bool()> service;
    const char* output;
  };
  const Case cases[] = {
      {"", [] { return platform::file_open("c:\\ro.txt", "w") != platform::kNoFile; }, ""},
      {"", [] { return platform::file_delete("c:\\ro.txt"); }, ""},
      {"", [] { return platform::file_rename("c:\\autoexec.bat", "c:\\ro.txt"); }, ""},
      {"copy c:\\autoexec.bat c:\\ro.txt", nullptr, "Access denied\r\n        0 file(s) copied\r\n"},
      {"del c:\\ro.txt", nullptr, "Access denied\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(*c.command ? c.command : "a DOS service");
    reset();
    const HostFile before = host_file(ro);
    out.clear();
    if (*c.command) {
      EXPECT_EQ(platform::run_command(c.command), 1);
    } else {
      EXPECT_FALSE(c.service());
    }
    EXPECT_EQ(out, c.output);
    EXPECT_EQ(test_support::read_file(ro), "kept\r\n");
    EXPECT_EQ(host_file(ro).inode, before.inode);
    EXPECT_EQ(test_support::read_file(pc.drive_c() / "AUTOEXEC.BAT"), "@ECHO OFF\r\n");
  }
  reset();
  int h = platform::file_open("c:\\ro.txt", "r");
  EXPECT_EQ(lines(h), "kept\n|");
  platform::file_close(h);
  EXPECT_EQ(platform::run_command("copy c:\\ro.txt c:\\copy.txt>NUL"), 0);
  EXPECT_TRUE(platform::file_rename("c:\\ro.txt", "c:\\moved.txt"));
  EXPECT_EQ(test_support::read_file(pc.drive_c() / "MOVED.TXT"), "kept\r\n");
}

}  // namespace
}  // namespace emu::testing
