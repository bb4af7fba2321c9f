// For tests of the exact timing: an X server with real outputs whose modes
// RandR can switch, which Xvfb has not: Xorg with its dummy video driver,
// started on a free display with a configuration of the test's own, and
// what `xrandr --verbose` says the output runs.
#pragma once
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "host/window/testing/x_server.h"
#include "test_support/helpers.h"

namespace host::testing {

// The driver gives its one output DUMMY0 the modes of these ranges; the
// desktop starts at 1024x768.
constexpr const char* kDummyConfig = R"(Section "ServerFlags"
  Option "AutoAddDevices" "false"
  Option "AutoEnableDevices" "false"
  Option "DontVTSwitch" "true"
EndSection
Section "Device"
  Identifier "dummy"
  Driver "dummy"
  VideoRam 256000
EndSection
Section "Monitor"
  Identifier "monitor"
  HorizSync 5.0-1000.0
  VertRefresh 5.0-1000.0
EndSection
Section "Screen"
  Identifier "screen"
  Device "dummy"
  Monitor "monitor"
  DefaultDepth 24
  SubSection "Display"
    Depth 24
    Modes "1024x768"
  EndSubSection
EndSection
)";

class XorgDummy {
 public:
  // False with the reason when Xorg or its dummy driver is missing or the
  // server does not start here (a normal user may not be allowed to).
  bool start(const std::filesystem::path& folder, std::string* why) {
    // The server itself, not the wrapper that a normal user may be refused by.
    std::string xorg;
    for (const char* p : {"/usr/lib/xorg/Xorg", "/usr/libexec/Xorg", "/usr/bin/Xorg"})
      if (::access(p, X_OK) == 0 && xorg.empty()) xorg = p;
    bool driver = false;
    for (const char* p :
         {"/usr/lib/xorg/modules/drivers/dummy_drv.so", "/usr/lib/x86_64-linux-gnu/xorg/modules/drivers/dummy_drv.so"})
      driver = driver || ::access(p, R_OK) == 0;
    if (xorg.empty() || !driver) {
      *why =
          "Xorg with the dummy video driver is not installed (tools/setup.sh installs xserver-xorg-core and "
          "xserver-xorg-video-dummy)";
      return false;
    }
    const std::string log = (folder / "xorg.log").string();
    const std::string config = (folder / "xorg.conf").string(), configdir = (folder / "xorg.conf.d").string();
    test_support::write_file(config, kDummyConfig);
    std::filesystem::create_directories(configdir);
    const std::filesystem::path out = folder / "xorg.out";
    if (server_.start(xorg,
                      {"-config", config, "-configdir", configdir, "-logfile", log, "-noreset", "-nolisten", "tcp",
                       "-novtswitch"},
                      out.string(), 30))
      return true;
    std::string said = test_support::read_file(out);
    if (said.size() > 600) said = said.substr(said.size() - 600);
    *why = "Xorg could not start here (as this user it may not be allowed to; root can): " + said;
    return false;
  }
  const std::string& name() const { return server_.name(); }

 private:
  XServer server_;
};

// What a shell command writes on its standard output.
inline std::string command_output(const std::string& command) {
  std::string s;
  if (std::FILE* f = ::popen(command.c_str(), "r")) {
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) s.append(buf, n);
    ::pclose(f);
  }
  return s;
}

// What the output runs now, as `xrandr --verbose` tells it.
struct RunningMode {
  std::string name;
  double clock_mhz = 0;
  int h[4] = {}, v[4] = {};  // display, sync start, sync end, total
  std::string flags;         // "-HSync -VSync Interlace"
  int screen_w = 0, screen_h = 0;
  int modes_named_vtu = 0;  // modes of the output whose names begin "vtu_"
  bool ok = false;
};

inline RunningMode running_mode(const std::string& display) {
  RunningMode m;
  const std::string text = command_output("DISPLAY=" + display + " xrandr --verbose 2>&1");
  std::sscanf(text.c_str(), "Screen 0: minimum %*d x %*d, current %d x %d", &m.screen_w, &m.screen_h);
  size_t at = 0;
  for (size_t p = 0; (p = text.find("\n  vtu_", p)) != std::string::npos; ++p) ++m.modes_named_vtu;
  at = text.find(" *current");
  if (at == std::string::npos) return m;
  const size_t start = text.rfind('\n', at) + 1;
  const std::string line = text.substr(start, at - start);
  char name[128] = {};
  if (std::sscanf(line.c_str(), " %127s (0x%*x) %lfMHz", name, &m.clock_mhz) != 2) return m;
  m.name = name;
  const size_t mhz = line.find("MHz");
  m.flags = line.substr(mhz + 4);
  const size_t h = text.find("h: width", at), v = text.find("v: height", at);
  if (h == std::string::npos || v == std::string::npos) return m;
  m.ok =
      std::sscanf(text.c_str() + h, "h: width %d start %d end %d total %d", &m.h[0], &m.h[1], &m.h[2], &m.h[3]) == 4 &&
      std::sscanf(text.c_str() + v, "v: height %d start %d end %d total %d", &m.v[0], &m.v[1], &m.v[2], &m.v[3]) == 4;
  return m;
}

}  // namespace host::testing
