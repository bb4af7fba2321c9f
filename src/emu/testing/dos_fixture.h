// The machine the DOS tests run on: drive C: with AUTOEXEC.BAT and a
// subfolder, vtu.log in the current directory, a secret file outside both,
// and links that lead out of the folder (OUT.TXT, UP) and inside it (IN.BAT).
// Standard output is collected in `out`.
#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "emu/dos.h"
#include "emu/testing/machine_fixture.h"
#include "platform/dos.h"

namespace emu::testing {

using Kind = Dos::Target::Kind;

class DosTest : public ::testing::Test {
 protected:
  DosTest() {
    test_support::write_file(pc.drive_c() / "AUTOEXEC.BAT", "@ECHO OFF\r\n");
    test_support::write_file(pc.drive_c() / "Sub" / "Mixed.Txt", "x");
    test_support::write_file(pc.current_dir() / "vtu.log", "101,\r\n");
    test_support::write_file(pc.root() / "secret.txt", "outside");
    std::filesystem::create_symlink(pc.root() / "secret.txt", pc.drive_c() / "OUT.TXT");
    std::filesystem::create_symlink(pc.root(), pc.drive_c() / "UP");
    std::filesystem::create_symlink(pc.drive_c() / "AUTOEXEC.BAT", pc.drive_c() / "IN.BAT");
    pc.machine().on_stdout = [this](std::string_view s) { out += s; };
  }
  std::string lines(int handle, int size = 80) {
    std::string all;
    char buf[256];
    while (platform::file_read_line(handle, buf, size)) all += std::string(buf) + "|";
    return all;
  }

  MachineFixture pc;
  std::string out;
};

}  // namespace emu::testing
