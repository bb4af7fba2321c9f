// The outputs of the host's graphics cards as the kernel lists them, each a
// folder of /sys/class/drm named after its card and connector
// ("card0-VGA-1") holding its status ("connected") and the EDID it read
// from the monitor (edid, empty when there is none).
#pragma once
#include <filesystem>
#include <string>
#include <vector>

namespace host {

struct DrmOutput {
  std::string name;            // "VGA-1": the connector
  std::filesystem::path edid;  // its EDID file
  bool connected = false;
  std::string edid_bytes;  // as read; empty when the monitor gave none
  std::string read_error;  // why the EDID file could not be read, else ""
};

/// The folder the outputs are in: /sys/class/drm, or the folder
/// $VTU_TEST_DRM_DIR names. That variable is for the tests alone, which lay
/// out outputs of their own there.
std::filesystem::path drm_folder();

/// The outputs in `folder`, by name. None when the folder cannot be read.
std::vector<DrmOutput> drm_outputs(const std::filesystem::path& folder);

}  // namespace host
