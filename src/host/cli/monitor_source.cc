/*
 * Finds a monitor's EDID for the word given after "edid:" and lists the outputs it could come
 * from. output_monitors asks the host for its outputs, and monitor_on gives each either a parsed
 * EDID or a problem with an exit status. read_monitor_edid picks from that list or falls back to
 * from_file, while print_monitors shows the whole list. Nothing is cached, so each call sees the
 * outputs as they are at that moment.
 */
#include "host/cli/monitor_source.h"

#include <sysexits.h>

#include <vector>

#include "base/text.h"
#include "host/core/drm_outputs.h"
#include "host/core/input_file.h"
#include "host/core/json_text.h"
#include "host/core/monitor_text.h"
#include "host/core/quote.h"

namespace host {

namespace fs = std::filesystem;

namespace {

// A hex file may carry edid-decode's whole report after the bytes.
constexpr std::size_t kEdidFileMax = 1024 * 1024;

// The EDID of a connected output, or why there is none usable.
struct OutputMonitor {
  // monitor_on keeps one rule that the callers rely on: edid is null exactly when problem is
  // filled and status is not 0.
  DrmOutput output;
  std::shared_ptr<const emu::Edid> edid;
  std::string problem;  // "disconnected", "gives no EDID", what is wrong with its EDID
  int status = 0;       // the exit status that problem stands for
};

// The tests run from the outside in: connected, readable, not empty, well formed. The first that
// fails gives the problem, worded to follow the output's name, as in "output VGA-1 is not
// connected".
OutputMonitor monitor_on(const DrmOutput& o) {
  OutputMonitor m{o, nullptr, "", 0};
  if (!o.connected) {
    m.problem = "is not connected";
    m.status = EX_NOINPUT;
  } else if (!o.read_error.empty()) {
    m.problem = "has an EDID that cannot be read: " + o.edid.string() + ": " + o.read_error;
    m.status = EX_NOINPUT;
  } else if (o.edid_bytes.empty()) {
    m.problem = "gives no EDID (the monitor or its cable does not tell)";
    m.status = EX_NOINPUT;
  } else {
    auto edid = std::make_shared<emu::Edid>();
    std::string why;
    if (emu::parse_edid(o.edid_bytes, edid.get(), &why)) {
      m.edid = std::move(edid);
    } else {
      m.problem = "has a bad EDID: " + o.edid.string() + " " + why;
      // The bytes were there but do not parse, so this is a data error and not a lack of input as
      // in the branches above.
      m.status = EX_DATAERR;
    }
  }
  return m;
}

std::vector<OutputMonitor> output_monitors() {
  std::vector<OutputMonitor> all;
  for (const DrmOutput& o : drm_outputs(drm_folder())) all.push_back(monitor_on(o));
  return all;
}

// Names are compared without regard to case; "card0-VGA-1" names VGA-1 too.
bool names(const std::string& word, const std::string& output) {
  if (base::equal_ignoring_case(word, output)) return true;
  // Cuts at the first dash only, because output names contain dashes themselves: "card0-VGA-1" has
  // it at 5, which leaves "VGA-1".
  const size_t dash = word.find('-');
  return word.starts_with("card") && dash != std::string::npos &&
         base::equal_ignoring_case(std::string_view(word).substr(dash + 1), output);
}

// *edid is set only after the bytes parse, so a failure leaves the caller's pointer as it was.
int from_file(const std::string& file, std::shared_ptr<const emu::Edid>* edid, std::string* error) {
  std::string bytes, why;
  if (!read_input_file(file, kEdidFileMax, &bytes, &why)) {
    *error = "cannot read " + file + ": " + why;
    return EX_NOINPUT;
  }
  auto e = std::make_shared<emu::Edid>();
  if (!emu::parse_edid(bytes, e.get(), &why)) {
    *error = file + " " + why;
    return EX_DATAERR;
  }
  *edid = std::move(e);
  return 0;
}

}  // namespace

// The order of the tests settles what a word means: empty, then "auto", then an output's name,
// then a file. Success returns 0 with *edid set, and failure returns an exit status with *error
// set.
int read_monitor_edid(const std::string& source, std::shared_ptr<const emu::Edid>* edid, std::string* error) {
  if (source.empty()) {
    *error = "monitor=edid: needs a file, auto, or an output's name (vtu-pc monitors lists them)";
    return EX_USAGE;
  }
  // A word with a slash is always a file; "./VGA-1" is the file of that name.
  const bool file = source.find('/') != std::string::npos;
  if (!file && base::equal_ignoring_case(source, "auto")) {
    std::vector<OutputMonitor> found;
    for (OutputMonitor& m : output_monitors())
      if (m.edid) found.push_back(std::move(m));
    if (found.empty()) {
      *error = "monitor=edid:auto: no connected output gives an EDID (in " + drm_folder().string() +
               "); vtu-pc monitors shows what there is";
      return EX_NOINPUT;
    }
    // With several candidates none is picked. The message names each one with its monitor and ends
    // with a setting that would choose the first.
    if (found.size() > 1) {
      *error = "monitor=edid:auto: " + std::to_string(found.size()) + " connected outputs give an EDID:";
      for (const OutputMonitor& m : found) *error += " " + m.output.name + " (" + m.edid->name + ")";
      *error += "; choose one with monitor=edid:" + found.front().output.name;
      return EX_USAGE;
    }
    *edid = found.front().edid;
    return 0;
  }
  if (!file) {
    for (OutputMonitor& m : output_monitors()) {
      if (!names(source, m.output.name)) continue;
      // An output that matches but has no EDID ends the search with its own problem. The word is
      // not tried as a file after that.
      if (!m.edid) {
        *error = "output " + m.output.name + " " + m.problem;
        return m.status;
      }
      *edid = m.edid;
      return 0;
    }
  }
  // Reached by a word with a slash or one that matches no output, so a mistyped output name is
  // reported as a file that cannot be read.
  return from_file(source, edid, error);
}

void print_monitors(std::FILE* out, bool json) {
  // Both forms are written from this one list, so the host is asked only once.
  const std::vector<OutputMonitor> all = output_monitors();
  const std::string folder = drm_folder().string();
  if (json) {
    std::string j = "{\"folder\":" + json_string(folder) + ",\"outputs\":[";
    for (size_t i = 0; i < all.size(); ++i) {
      const OutputMonitor& m = all[i];
      j += std::string(i ? "," : "") + "{\"name\":" + json_string(m.output.name) +
           ",\"connected\":" + (m.output.connected ? "true" : "false") +
           ",\"monitor\":" + (m.edid ? monitor_json(emu::Monitor(m.edid)) : "null") +
           ",\"problem\":" + (m.problem.empty() ? "null" : json_string(m.problem)) + "}";
    }
    std::fputs((j + "]}\n").c_str(), out);
    return;
  }
  if (all.empty()) {
    std::fprintf(out, "No outputs in %s (no graphics card the kernel drives)\n", shown_text(folder).c_str());
    return;
  }
  std::fprintf(out, "Outputs in %s:\n", shown_text(folder).c_str());
  // Stays empty until an output with an EDID turns up. It then supplies the example command at the
  // end, which is left out when no output is usable.
  std::string first_usable;
  for (const OutputMonitor& m : all) {
    std::fprintf(out, "  %-10s ", shown_text(m.output.name).c_str());
    if (!m.edid) {
      std::fprintf(out, "%s\n", shown_text(m.problem, std::string::npos).c_str());
      continue;
    }
    if (first_usable.empty()) first_usable = m.output.name;
    std::fprintf(out, "%s\n", monitor_label(emu::Monitor(m.edid)).c_str());
    // Empty when the monitor's ranges cover the timings it lists. Otherwise a second line follows,
    // indented by a blank name column.
    const std::string conflicts = conflicts_text(*m.edid);
    if (!conflicts.empty())
      std::fprintf(out, "  %-10s its ranges leave out timings it lists itself: %s; it is judged by its ranges\n", "",
                   conflicts.c_str());
  }
  if (!first_usable.empty())
    std::fprintf(out, "Put one on the machine's cable: vtu-pc set monitor=edid:%s\n", shown_text(first_usable).c_str());
}

}  // namespace host
