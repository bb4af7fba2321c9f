// End to end through the program: nothing a run does reaches a host file
// outside drive C:'s folder or the current directory. The program path, the
// links on the drive and the device names are tried against a sentinel
// folder around the drive.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "base/files.h"
#include "emu/machine.h"
#include "harness/testing/test_pc.h"

namespace {

namespace fs = std::filesystem;

const std::string kUser = "@ECHO OFF\r\nPROMPT $P$G\r\nPATH C:\\DOS;C:\\VTU\r\n";
const std::string kAnswerYes = "ESC y";  // leave the menu, then update AUTOEXEC.BAT

using base::read_file;

void write_host(const fs::path& p, const std::string& bytes) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out << bytes;
}

// Every host entry below `root` outside drive C: and the current directory,
// with the bytes of each file: what a run must leave exactly as it was.
std::map<std::string, std::string> outside(const harness::TestPc& pc) {
  std::map<std::string, std::string> seen;
  const fs::path root = pc.drive_c().parent_path();
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
    if (it->path() == pc.drive_c() || it->path() == pc.current_dir()) {
      it.disable_recursion_pending();
      continue;
    }
    seen[it->path().string()] = it->is_regular_file() ? read_file(it->path()) : "<dir>";
  }
  return seen;
}

// A root with files a ".." or a host path would land on.
void plant_sentinels(const harness::TestPc& pc) {
  const fs::path root = pc.drive_c().parent_path();
  write_host(root / "sentinel.txt", "SENTINEL\r\n");
  write_host(root / "AUTOEXEC.BAT", "OUTSIDE AUTOEXEC\r\n");
  write_host(root / "AUTOEXEC.VTU", "OUTSIDE BACKUP\r\n");
  fs::create_directories(root / "etc");
  write_host(root / "etc" / "VTU.EXE", "NOT A PROGRAM");
}

// The files of the update, each with the message a file that cannot be
// opened or written gives: AUTOEXEC.NEW is reported as AUTOEXEC.BAT.
struct UpdateFile {
  const char* name;
  const char* message;
};
const UpdateFile kUpdateFiles[] = {
    {"AUTOEXEC.BAT", "open autoexec.bat error!"},
    {"AUTOEXEC.VTU", "open autoexec.vtu error!"},
    {"AUTOEXEC.TMP", "open autoexec.tmp error!"},
    {"AUTOEXEC.NEW", "open autoexec.bat error!"},
};

std::vector<std::string> matching(const std::vector<std::string>& trace, const std::string& prefix) {
  std::vector<std::string> out;
  for (const std::string& line : trace) {
    if (line.rfind(prefix, 0) == 0) out.push_back(line);
  }
  return out;
}

// A program path is only ever text in the new first line: never a command,
// never a file name.
TEST(Confinement, AProgramPathIsWrittenAsTextAndNeverRunOrOpened) {
  const char* const paths[] = {
      "C:\\..\\..\\etc\\VTU.EXE & del c:\\autoexec.bat",
      "C:\\VTU\\VTU.EXE;rm -rf /",
      "C:\\VTU\\VTU.EXE>NUL | del c:\\autoexec.bat",
      "..\\..\\sentinel.txt",
      "/etc/passwd",
      "$(touch pwned)`touch pwned`",
      "\"C:\\VTU\\VTU.EXE\" %COMSPEC%",
  };
  for (const char* path : paths) {
    SCOPED_TRACE(path);
    emu::Straps straps;
    straps.program = path;
    harness::TestPc pc(straps);
    plant_sentinels(pc);
    const auto before = outside(pc);
    EXPECT_EQ(pc.run({}, kAnswerYes), 0);
    const std::string now = pc.read_c("AUTOEXEC.BAT");
    EXPECT_EQ(now, std::string(path) + " M3\r\n" + kUser);
    EXPECT_EQ(outside(pc), before);
    EXPECT_FALSE(fs::exists(pc.current_dir() / "pwned"));
    EXPECT_EQ(matching(pc.trace(), "cmd "),
              (std::vector<std::string>{"cmd \"copy c:\\autoexec.bat c:\\autoexec.vtu>NUL\" -> 0",
                                        "cmd \"del c:\\autoexec.tmp>NUL\" -> 0", "cmd \"cls\" -> 0"}));
    for (const std::string& line : matching(pc.trace(), "dos open ")) {
      EXPECT_EQ(line.rfind("dos open \"c:\\autoexec.", 0), 0u) << line;
    }
  }
}

// A file of the update that is a link out of the drive: the outside file
// stays as it was, the failure is reported, and AUTOEXEC.BAT keeps its lines.
TEST(Confinement, UpdateFilesLinkedOutOfTheDriveAreNeitherReadNorWritten) {
  for (const UpdateFile& c : kUpdateFiles) {
    SCOPED_TRACE(c.name);
    harness::TestPc pc;
    plant_sentinels(pc);
    const fs::path target = pc.drive_c().parent_path() / "sentinel.txt";
    fs::remove(pc.drive_c() / c.name);
    fs::create_symlink(target, pc.drive_c() / c.name);
    const auto before = outside(pc);
    EXPECT_EQ(pc.run({}, kAnswerYes), 0);
    EXPECT_NE(pc.out().find(c.message), std::string::npos) << pc.out();
    EXPECT_EQ(outside(pc), before);
    EXPECT_TRUE(fs::is_symlink(pc.drive_c() / c.name));
    if (std::string(c.name) != "AUTOEXEC.BAT") {
      EXPECT_EQ(pc.read_c("AUTOEXEC.BAT"), kUser);
    }
  }
}

// Host files that carry a device's name are never the device's target: the
// update's ">NUL" goes to the null device, not to a file called NUL.
TEST(Confinement, HostFilesNamedLikeDevicesAreLeftAlone) {
  harness::TestPc pc;
  const char* const names[] = {"NUL", "nul.txt", "CON", "PRN.BAT", "AUX"};
  for (const char* n : names) {
    write_host(pc.drive_c() / n, "DEVICE-NAMED FILE");
    write_host(pc.current_dir() / n, "DEVICE-NAMED FILE");
  }
  EXPECT_EQ(pc.run({}, kAnswerYes), 0);
  EXPECT_EQ(pc.read_c("AUTOEXEC.BAT"), "C:\\VTU\\VTU.EXE M3\r\n" + kUser);
  for (const char* n : names) {
    EXPECT_EQ(read_file(pc.drive_c() / n), "DEVICE-NAMED FILE") << n;
    EXPECT_EQ(read_file(pc.current_dir() / n), "DEVICE-NAMED FILE") << n;
  }
}

// The current directory is the user's own, but a link in it is held to the
// same rule as on the drive: vtu.log pointing elsewhere is not read, so no
// DOS name ever reaches beyond the two folders the machine was given.
TEST(Confinement, AVtuLogLinkedOutOfTheCurrentDirectoryIsNotRead) {
  harness::TestPc pc;
  const fs::path elsewhere = pc.drive_c().parent_path() / "elsewhere.log";
  write_host(elsewhere, "101,\r\n");
  fs::create_symlink(elsewhere, pc.current_dir() / "vtu.log");
  pc.run({"M3", "log", "0"});
  EXPECT_NE(pc.out().find("open vtu.log error!!"), std::string::npos) << pc.out();
  EXPECT_EQ(read_file(elsewhere), "101,\r\n");

  // A link that stays inside the current directory is followed.
  fs::remove(pc.current_dir() / "vtu.log");
  write_host(pc.current_dir() / "modes.log", "101,\r\n");
  fs::create_symlink(pc.current_dir() / "modes.log", pc.current_dir() / "vtu.log");
  pc.run({"M3", "log", "0"});
  EXPECT_EQ(pc.out().find("open vtu.log error!!"), std::string::npos) << pc.out();
}

struct Inode {
  ino_t inode;
  std::string bytes;
  bool operator==(const Inode&) const = default;
};

Inode inode_of(const fs::path& p) {
  struct stat st {};
  EXPECT_EQ(::stat(p.c_str(), &st), 0) << p;
  return {st.st_ino, read_file(p)};
}

std::vector<std::string> names_on(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// A file of the update that is a hard link to a file outside the drive (`ln
// notes.txt c/AUTOEXEC.VTU`): the update works, and the outside file keeps
// its bytes and its inode.
TEST(Confinement, UpdateFilesHardLinkedOutOfTheDriveAreNeverWrittenThrough) {
  VTU_SKIP_IN_BROWSER_BUILD("its file system has no hard links");
  const char* const links[] = {"AUTOEXEC.VTU", "AUTOEXEC.TMP", "AUTOEXEC.NEW", "AUTOEXEC.BAT"};
  for (const char* link : links) {
    SCOPED_TRACE(link);
    harness::TestPc pc;
    const fs::path notes = pc.drive_c().parent_path() / "notes.txt";
    // A linked AUTOEXEC.BAT is the outside file itself, so it holds the lines.
    write_host(notes, std::string(link) == "AUTOEXEC.BAT" ? kUser : "the user's notes\r\n");
    fs::remove(pc.drive_c() / link);
    fs::create_hard_link(notes, pc.drive_c() / link);
    const Inode before = inode_of(notes);
    EXPECT_EQ(pc.run({}, kAnswerYes), 0);
    EXPECT_EQ(pc.out().find("error!"), std::string::npos) << pc.out();
    EXPECT_EQ(inode_of(notes), before);
    EXPECT_EQ(pc.read_c("AUTOEXEC.BAT"), "C:\\VTU\\VTU.EXE M3\r\n" + kUser);
    EXPECT_EQ(pc.read_c("AUTOEXEC.VTU"), kUser);
    EXPECT_EQ(names_on(pc.drive_c()), (std::vector<std::string>{"AUTOEXEC.BAT", "AUTOEXEC.VTU"}));
  }
}

// A read-only (0444) file of the update: the update stops with the message for
// that file, AUTOEXEC.BAT keeps its bytes and its inode, the read-only file
// stays, and nothing but the backup is left behind.
TEST(Confinement, AReadOnlyUpdateFileStopsTheUpdateAndChangesNothing) {
  for (const UpdateFile& c : kUpdateFiles) {
    SCOPED_TRACE(c.name);
    harness::TestPc pc;
    const fs::path ro = pc.drive_c() / c.name;
    if (!fs::exists(ro)) write_host(ro, "READ-ONLY\r\n");
    fs::permissions(ro, fs::perms(0444));
    const Inode autoexec = inode_of(pc.drive_c() / "AUTOEXEC.BAT"), read_only = inode_of(ro);
    EXPECT_EQ(pc.run({}, kAnswerYes), 0);
    EXPECT_NE(pc.out().find(c.message), std::string::npos) << pc.out();
    EXPECT_EQ(inode_of(pc.drive_c() / "AUTOEXEC.BAT"), autoexec);
    EXPECT_EQ(inode_of(ro), read_only);
    std::vector<std::string> want = {"AUTOEXEC.BAT", "AUTOEXEC.VTU"};
    if (std::string(c.name) != "AUTOEXEC.BAT" && std::string(c.name) != "AUTOEXEC.VTU") want.push_back(c.name);
    std::sort(want.begin(), want.end());
    EXPECT_EQ(names_on(pc.drive_c()), want);
  }
}

}  // namespace
