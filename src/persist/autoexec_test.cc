#include "persist/autoexec.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "base/text.h"
#include "chip/monitor_type.h"
#include "emu/dos.h"
#include "emu/machine.h"
#include "harness/testing/test_pc.h"
#include "persist/test_support.h"

namespace {

const std::string kProgram = "C:\\VTU\\VTU.EXE";
const std::string kUser =
    "@ECHO OFF\r\n"
    "PROMPT $P$G\r\n"
    "PATH C:\\DOS;C:\\VTU\r\n";

// A machine bound to the platform interfaces; update() calls the update
// directly and returns what it wrote to standard output.
class AutoexecTest : public ::testing::Test {
 protected:
  void SetUp() override {
    emu::bind(&pc.machine());
    vtu::create_advanced_refresh();
  }
  void TearDown() override {
    pc.machine().dos().fail_if = nullptr;
    emu::bind(nullptr);
  }

  std::string update(int16_t type_index, const std::string& path = kProgram) {
    std::string out;
    pc.machine().on_stdout = [&out](std::string_view s) { out.append(s); };
    vtu::update_autoexec(type_index, path.c_str());
    pc.machine().on_stdout = nullptr;
    return out;
  }
  // The files of drive C:'s root, names in upper case.
  std::set<std::string> files() const { return vtu::testing::dos_names(pc.drive_c()); }
  // After an update that failed: AUTOEXEC.BAT holds `bytes`, and neither of
  // the update's temporary files is left.
  void expect_whole(const std::string& bytes) const {
    EXPECT_EQ(pc.read_c("AUTOEXEC.BAT"), bytes);
    std::set<std::string> left = files();
    EXPECT_EQ(left.count("AUTOEXEC.TMP"), 0u);
    EXPECT_EQ(left.count("AUTOEXEC.NEW"), 0u);
  }
  void remove_c(const std::string& name) { std::filesystem::remove(pc.drive_c() / name); }

  harness::TestPc pc;
};

TEST_F(AutoexecTest, TheProgramLineGoesFirstAndEveryOtherLineStaysByteForByte) {
  const std::string long_line = "SET LONG=" + std::string(300, 'x') + "\r\n";
  const std::string very_long = "REM " + std::string(1000, 'y') + "\r\n";
  struct Case {
    const char* name;
    std::string before;
    int16_t type_index;
    std::string path;
    std::string after;
  };
  const Case cases[] = {
      {"an old program line at the top is replaced", kProgram + " M3\r\n" + kUser, 4, kProgram,
       kProgram + " M5\r\n" + kUser},
      {"a line by the path in another case is dropped from the middle",
       "@ECHO OFF\r\nc:\\Vtu\\vtu.EXE M2\r\nPATH C:\\DOS\r\n", 2, kProgram,
       kProgram + " M3\r\n@ECHO OFF\r\nPATH C:\\DOS\r\n"},
      {"lines naming VTU.EXE or vtu.exe anywhere are dropped",
       "CALL D:\\TOOLS\\VTU.EXE M1\r\nREM vtu.exe\r\nECHO done\r\n", 0, kProgram, kProgram + " M1\r\nECHO done\r\n"},
      {"mixed case or no .EXE keeps a line", "REM Vtu.Exe\r\nVTU M3\r\nC:\\VTU\\VTU M3\r\n", 0, kProgram,
       kProgram + " M1\r\nREM Vtu.Exe\r\nVTU M3\r\nC:\\VTU\\VTU M3\r\n"},
      {"a longer word that begins with the path matches", "c:\\util\\cfgtool /x\r\nECHO\r\n", 1, "C:\\UTIL\\CFG",
       "C:\\UTIL\\CFG M2\r\nECHO\r\n"},
      {"type 7 carries its four choices", kUser, 6, kProgram, kProgram + " M7,1,2,2,1\r\n" + kUser},
      {"types 2 and 6", kUser, 5, kProgram, kProgram + " M6\r\n" + kUser},
      {"a type index above 6 writes M1", kUser, 7, kProgram, kProgram + " M1\r\n" + kUser},
      {"a negative type index writes M1", kUser, -1, kProgram, kProgram + " M1\r\n" + kUser},
      {"long lines come back whole", "@ECHO OFF\r\n" + long_line + very_long + "ECHO end\r\n", 2, kProgram,
       kProgram + " M3\r\n@ECHO OFF\r\n" + long_line + very_long + "ECHO end\r\n"},
      {"a last line without a line end stays without one", "@ECHO OFF\r\nPATH C:\\DOS", 2, kProgram,
       kProgram + " M3\r\n@ECHO OFF\r\nPATH C:\\DOS"},
      {"a long last line without a line end", "@ECHO OFF\r\n" + std::string(700, 'z'), 2, kProgram,
       kProgram + " M3\r\n@ECHO OFF\r\n" + std::string(700, 'z')},
      {"an empty path makes no line the program's by its path", "@ECHO OFF\r\nPATH C:\\DOS\r\n", 2, "",
       " M3\r\n@ECHO OFF\r\nPATH C:\\DOS\r\n"},
      {"an empty AUTOEXEC.BAT", "", 2, kProgram, kProgram + " M3\r\n"},
      {"empty lines are kept", "\r\n@ECHO OFF\r\n\r\n", 2, kProgram, kProgram + " M3\r\n\r\n@ECHO OFF\r\n\r\n"},
      {"a lone carriage return and a tab stay", "ECHO a\rb\tc\r\n", 2, kProgram, kProgram + " M3\r\nECHO a\rb\tc\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    pc.write_c("AUTOEXEC.BAT", c.before);
    *vtu::advanced_refresh = {1, 2, 2, 1};
    EXPECT_EQ(update(c.type_index, c.path), "");
    EXPECT_EQ(pc.read_c("AUTOEXEC.BAT"), c.after);
    EXPECT_EQ(pc.read_c("AUTOEXEC.VTU"), c.before);  // the backup, as it was
    EXPECT_EQ(files(), (std::set<std::string>{"AUTOEXEC.BAT", "AUTOEXEC.VTU"}));
  }
}

// Lines around the length that one read takes in, with and without a line end.
TEST_F(AutoexecTest, LinesAtTheReadBufferBoundaryComeBackWhole) {
  for (std::size_t length : {253u, 254u, 255u, 256u, 257u, 510u, 511u, 512u}) {
    for (bool last_without_end : {false, true}) {
      SCOPED_TRACE(std::to_string(length) + (last_without_end ? " at the end" : ""));
      std::string line(length, 'k');
      std::string before = line + "\r\n" + line + (last_without_end ? "" : "\r\n");
      pc.write_c("AUTOEXEC.BAT", before);
      EXPECT_EQ(update(2), "");
      EXPECT_EQ(pc.read_c("AUTOEXEC.BAT"), kProgram + " M3\r\n" + before);
    }
  }
}

// Regression: a NUL byte ended a line for the line reader, and what followed
// it in that line was lost.
TEST_F(AutoexecTest, LinesHoldingNulBytesComeBackWhole) {
  using namespace std::string_literals;
  const std::string kept = "REM a\0b\r\n"s + std::string(300, 'x') + "\0tail\r\n\0\r\n"s;
  const std::string before = kept + "C:\\VTU\\VTU.EXE M1\0junk\r\n"s;  // the program's line goes, NUL and all
  ASSERT_EQ(std::count(before.begin(), before.end(), '\0'), 4);
  pc.write_c("AUTOEXEC.BAT", before);
  EXPECT_EQ(update(4), "");
  EXPECT_EQ(pc.read_c("AUTOEXEC.BAT"), kProgram + " M5\r\n" + kept);
  EXPECT_EQ(pc.read_c("AUTOEXEC.VTU"), before);
}

TEST_F(AutoexecTest, UpdatingAgainReplacesTheLineInsteadOfAddingOne) {
  pc.write_c("AUTOEXEC.BAT", kUser);
  update(2);
  update(4);
  *vtu::advanced_refresh = {0, 1, 2, 0};
  update(6);
  EXPECT_EQ(pc.read_c("AUTOEXEC.BAT"), kProgram + " M7,0,1,2,0\r\n" + kUser);
  EXPECT_EQ(pc.read_c("AUTOEXEC.VTU"), kProgram + " M5\r\n" + kUser);
}

TEST_F(AutoexecTest, WithoutAutoexecBatTheNewFileHoldsOnlyTheProgramLine) {
  remove_c("AUTOEXEC.BAT");
  pc.write_c("AUTOEXEC.VTU", "OLD BACKUP LINE\r\n");
  EXPECT_EQ(update(2), "");
  EXPECT_EQ(pc.read_c("AUTOEXEC.BAT"), kProgram + " M3\r\n");
  EXPECT_EQ(pc.read_c("AUTOEXEC.VTU"), "OLD BACKUP LINE\r\n");
  EXPECT_EQ(files(), (std::set<std::string>{"AUTOEXEC.BAT", "AUTOEXEC.VTU"}));
}

TEST_F(AutoexecTest, AnAutoexecBatLinkedOutOfTheDriveIsLeftAsItWas) {
  const std::filesystem::path outside = pc.drive_c().parent_path() / "outside.bat";
  {
    std::FILE* f = std::fopen(outside.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fputs("OUTSIDE\r\n", f);
    std::fclose(f);
  }
  remove_c("AUTOEXEC.BAT");
  std::filesystem::create_symlink(outside, pc.drive_c() / "AUTOEXEC.BAT");
  EXPECT_NE(update(2), "");  // the failure is reported
  EXPECT_TRUE(std::filesystem::is_symlink(pc.drive_c() / "AUTOEXEC.BAT"));
  EXPECT_EQ(pc.read_c("AUTOEXEC.BAT"), "OUTSIDE\r\n");
  EXPECT_EQ(files(), (std::set<std::string>{"AUTOEXEC.BAT"}));
}

// Every file operation and command of an update made to fail, one at a
// time: AUTOEXEC.BAT ends up either untouched, with the failure reported, or
// completely updated. No user line is ever lost.
TEST_F(AutoexecTest, NoSingleFailingOperationLosesAUserLine) {
  const std::string before = kUser + "SET LONG=" + std::string(400, 'q') + "\r\nECHO last";
  const std::string after = kProgram + " M5\r\n" + before;
  pc.write_c("AUTOEXEC.BAT", before);
  std::vector<std::string> ops;
  pc.machine().dos().fail_if = [&ops](std::string_view op) {
    ops.emplace_back(op);
    return false;
  };
  update(4);
  ASSERT_EQ(pc.read_c("AUTOEXEC.BAT"), after);
  const std::vector<std::string> all = ops;
  ASSERT_GT(all.size(), 10u);
  for (std::size_t failing = 0; failing < all.size(); ++failing) {
    SCOPED_TRACE("failing " + all[failing]);
    pc.write_c("AUTOEXEC.BAT", before);
    remove_c("AUTOEXEC.VTU");
    std::size_t n = 0;
    pc.machine().dos().fail_if = [&n, failing](std::string_view) { return n++ == failing; };
    std::string out = update(4);
    std::string now = pc.read_c("AUTOEXEC.BAT");
    EXPECT_TRUE(now == before || now == after) << now;
    if (now == before) {
      EXPECT_NE(out, "");
    }
    std::set<std::string> left = files();
    EXPECT_EQ(left.count("AUTOEXEC.NEW"), 0u);
    if (all[failing].rfind("delete", 0) != 0) {
      EXPECT_EQ(left.count("AUTOEXEC.TMP"), 0u);
    }
    EXPECT_EQ(pc.machine().dos().open_files(), 0u);
  }
}

// Each kind of operation failing every time it is tried.
TEST_F(AutoexecTest, AFailingKindOfOperationLeavesAutoexecBatWhole) {
  struct Case {
    std::string prefix;
    std::string message;
  };
  const Case cases[] = {
      {"copy", "open autoexec.vtu error!"},
      {"open c:\\autoexec.vtu", "open autoexec.vtu error!"},
      {"open c:\\autoexec.tmp w", "open autoexec.tmp error!"},
      {"open c:\\autoexec.tmp r", "open autoexec.tmp error!"},
      {"open c:\\autoexec.new", "open autoexec.bat error!"},
      {"open c:\\autoexec.bat", "open autoexec.bat error!"},
      {"write", "open autoexec.tmp error!"},
      {"close", "open autoexec.tmp error!"},
      {"rename", "open autoexec.bat error!"},
      {"read", "open autoexec.vtu error!"},  // every read fails: no file looks empty
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.prefix);
    pc.write_c("AUTOEXEC.BAT", kUser);
    pc.machine().dos().fail_if = [&c](std::string_view op) { return op.rfind(c.prefix, 0) == 0; };
    EXPECT_EQ(update(2), c.message);
    pc.machine().dos().fail_if = nullptr;
    expect_whole(kUser);
  }
}

// A disk whose reads fail after the first lines of every file: each file
// reads short in the same way, so the backup matches AUTOEXEC.BAT, and with
// the program's old line dropped the new file read back matched too. The
// lines after the failure were lost. A failed read is now told from the end
// of the file and reported for the file it hit.
TEST_F(AutoexecTest, AReadThatFailsIsNotTakenForTheEndOfTheFile) {
  const std::string before = "@ECHO OFF\r\n" + kProgram + " M3\r\nPATH C:\\DOS\r\nSET TEMP=C:\\TEMP\r\n";
  struct Case {
    const char* file;  // the only file whose reads fail; "" = every file
    std::string message;
  };
  const Case cases[] = {
      {"", "open autoexec.vtu error!"},
      {"c:\\autoexec.vtu", "open autoexec.vtu error!"},
      {"c:\\autoexec.bat", "open autoexec.bat error!"},
      {"c:\\autoexec.tmp", "open autoexec.tmp error!"},
      {"c:\\autoexec.new", "open autoexec.bat error!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(*c.file ? c.file : "every file");
    pc.write_c("AUTOEXEC.BAT", before);
    int reads = 0;
    bool hit = false;
    pc.machine().dos().fail_if = [&](std::string_view op) {
      if (op.rfind("open ", 0) == 0) {
        reads = 0;
        hit = !*c.file || op.find(c.file) == 5;
      }
      return op.rfind("read ", 0) == 0 && hit && ++reads > 2;
    };
    EXPECT_EQ(update(4), c.message);
    pc.machine().dos().fail_if = nullptr;
    expect_whole(before);
    EXPECT_EQ(pc.machine().dos().open_files(), 0u);
  }
}

TEST_F(AutoexecTest, AFullDiskLeavesAutoexecBatWhole) {
  pc.write_c("AUTOEXEC.BAT", kUser);
  pc.machine().dos().set_free_bytes(10);
  std::string out = update(2);
  pc.machine().dos().set_free_bytes(std::nullopt);
  EXPECT_NE(out, "");
  EXPECT_EQ(pc.read_c("AUTOEXEC.BAT"), kUser);
}

}  // namespace
