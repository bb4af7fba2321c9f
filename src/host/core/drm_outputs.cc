/*
 * Turns a folder of connector folders into a list sorted by name. Folder names select the
 * connectors, and read_input_file fetches the status and, for connected outputs, the EDID, each
 * under a size limit.
 */
#include "host/core/drm_outputs.h"

#include <algorithm>
#include <cstdlib>

#include "base/text.h"
#include "host/core/input_file.h"

namespace host {

namespace fs = std::filesystem;

namespace {

// An EDID is at most 256 blocks of 128 bytes.
constexpr std::size_t kEdidMax = 256 * 128;

// "card0-VGA-1" is card 0's connector VGA-1; "card0" and "renderD128" are
// the cards themselves.
std::string connector_name(const std::string& folder) {
  if (!folder.starts_with("card")) return "";
  size_t i = 4;
  while (i < folder.size() && folder[i] >= '0' && folder[i] <= '9') ++i;
  // "card0" ends after its digits and "renderD128" fails the prefix; both give an empty name,
  // which drm_outputs skips.
  if (i == 4 || i >= folder.size() || folder[i] != '-') return "";
  return folder.substr(i + 1);
}

}  // namespace

fs::path drm_folder() {
  if (const char* test = std::getenv("VTU_TEST_DRM_DIR"); test && *test) return test;
  return "/sys/class/drm";
}

std::vector<DrmOutput> drm_outputs(const fs::path& folder) {
  std::vector<DrmOutput> outputs;
  std::error_code ec;
  // With ec nothing throws here: an unreadable folder gives an empty list, a failure midway ends
  // the scan with the outputs found so far.
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    DrmOutput o;
    o.name = connector_name(it->path().filename().string());
    if (o.name.empty()) continue;
    std::string status, why;
    if (!read_input_file((it->path() / "status").string(), 64, &status, &why)) continue;
    o.connected = base::trim_back(status, " \t\r\n") == "connected";
    o.edid = it->path() / "edid";
    // A failed EDID read keeps the output listed, with the cause.
    if (o.connected && !read_input_file(o.edid.string(), kEdidMax, &o.edid_bytes, &why)) o.read_error = why;
    outputs.push_back(std::move(o));
  }
  std::sort(outputs.begin(), outputs.end(), [](const DrmOutput& a, const DrmOutput& b) { return a.name < b.name; });
  return outputs;
}

}  // namespace host
