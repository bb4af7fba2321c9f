// Names on drive C:: a DOS name taken apart into its folder and components,
// then looked up on the host one component at a time, without leaving the
// folder (see dos.h).

#include <sys/stat.h>

#include <optional>
#include <vector>

#include "base/text.h"
#include "emu/dos.h"
#include "emu/machine.h"

namespace emu {

namespace fs = std::filesystem;
using base::ascii_upper;
using base::equal_ignoring_case;

namespace {

using Kind = Dos::Target::Kind;

std::vector<std::string> split_components(std::string_view rest) {
  std::vector<std::string> parts;
  std::size_t i = 0;
  while (i <= rest.size()) {
    std::size_t end = rest.find('\\', i);
    if (end == std::string_view::npos) end = rest.size();
    if (end > i) parts.emplace_back(rest.substr(i, end - i));
    i = end + 1;
  }
  return parts;
}

// A DOS name taken apart: the host folder it starts from and its components
// below that folder, "." and ".." applied.
struct Parsed {
  fs::path base;
  std::vector<std::string> walk;
};

// nullopt for a name that names no file inside its folder: an empty name, a
// slash (a host path), wildcards and control bytes, another drive, ".."
// above the root, a colon inside, the folder itself.
std::optional<Parsed> parse_name(std::string_view name, const MachineConfig& config) {
  if (name.empty()) return std::nullopt;
  for (unsigned char c : name) {
    if (c == '/' || c == '*' || c == '?' || c < 0x20) return std::nullopt;
  }
  Parsed out{config.current_dir, {}};
  std::string_view rest = name;
  if (rest.size() >= 2 && rest[1] == ':') {
    if (ascii_upper(rest[0]) != 'C') return std::nullopt;
    rest.remove_prefix(2);
    out.base = config.drive_c;
  } else if (rest.front() == '\\') {
    out.base = config.drive_c;
  }
  for (const std::string& part : split_components(rest)) {
    if (part == ".") continue;
    if (part == "..") {
      if (out.walk.empty()) return std::nullopt;  // above the root of its folder
      out.walk.pop_back();
      continue;
    }
    if (part.find(':') != std::string::npos) return std::nullopt;
    out.walk.push_back(part);
  }
  if (out.walk.empty()) return std::nullopt;
  return out;
}

// The device a last component names: NUL, CON, PRN or AUX, with or without
// an extension, blanks before the dot ignored.
Kind device_kind(std::string_view component) {
  std::string_view base = component.substr(0, component.find('.'));
  while (!base.empty() && base.back() == ' ') base.remove_suffix(1);
  std::string name = ascii_upper(base);
  if (name == "NUL") return Kind::kNul;
  if (name == "CON") return Kind::kCon;
  if (name == "PRN") return Kind::kPrn;
  if (name == "AUX") return Kind::kAux;
  return Kind::kMissing;
}

bool inside(const fs::path& root, const fs::path& p) {
  auto r = root.begin(), q = p.begin();
  for (; r != root.end(); ++r, ++q) {
    if (q == p.end() || *r != *q) return false;
  }
  return true;
}

// Where a symbolic link leads, its chain followed to the end, also when that
// end does not exist (weakly_canonical alone stops at a dangling link and
// gives the link's own place).
fs::path link_target(const fs::path& link, std::error_code& ec) {
  fs::path p = link;
  for (int hops = 0; hops < 40; ++hops) {
    fs::path next = fs::read_symlink(p, ec);
    if (ec) return {};
    if (next.is_relative()) next = p.parent_path() / next;
    p = fs::weakly_canonical(next, ec);
    if (ec) return {};
    struct stat st {};
    if (::lstat(p.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return p;
  }
  ec = std::make_error_code(std::errc::too_many_symbolic_link_levels);
  return {};
}

// The entry of `dir` called `name` without regard to case; an exact match wins.
std::optional<std::string> find_dir_entry(const fs::path& dir, const std::string& name, std::error_code& ec) {
  std::optional<std::string> found;
  for (const fs::directory_entry& e : fs::directory_iterator(dir, ec)) {
    std::string entry = e.path().filename().string();
    if (entry == name) return entry;
    if (!found && equal_ignoring_case(entry, name)) found = entry;
  }
  return found;
}

// Looks `walk` up below `root` one component at a time. A link is followed
// only while it leads to a place inside `root`; a missing last component is
// the host file a creation makes, in upper case.
Dos::Target look_up(const fs::path& root, const std::vector<std::string>& walk) {
  const Dos::Target refused, missing{Kind::kMissing, {}};
  std::error_code ec;
  fs::path cur = root;
  for (std::size_t i = 0; i < walk.size(); ++i) {
    const bool last = i + 1 == walk.size();
    std::optional<std::string> found = find_dir_entry(cur, walk[i], ec);
    if (ec) return missing;
    if (!found) return last ? Dos::Target{Kind::kMissing, cur / ascii_upper(walk[i])} : missing;
    fs::path p = cur / *found;
    struct stat st {};
    if (::lstat(p.c_str(), &st) != 0) return missing;
    if (S_ISLNK(st.st_mode)) {
      fs::path target = link_target(p, ec);
      if (ec || !inside(root, target)) return refused;
      p = target;
      if (::stat(p.c_str(), &st) != 0) return last ? Dos::Target{Kind::kMissing, p} : missing;
    }
    if (last) return Dos::Target{Kind::kFile, p};
    if (!S_ISDIR(st.st_mode)) return missing;
    cur = p;
  }
  return refused;
}

}  // namespace

Dos::Target Dos::resolve(std::string_view name) const {
  std::optional<Parsed> parsed = parse_name(name, machine_.config());
  if (!parsed) return Target{};
  Target::Kind device = device_kind(parsed->walk.back());
  if (device != Target::Kind::kMissing) return Target{device, {}};
  std::error_code ec;
  fs::path root = fs::weakly_canonical(parsed->base, ec);
  if (ec) return Target{};
  return look_up(root, parsed->walk);
}

}  // namespace emu
