// Small helpers for the AUTOEXEC.BAT tests: what is on drive C:.
#pragma once
#include <cctype>
#include <filesystem>
#include <set>
#include <string>

namespace vtu::testing {

/// The names of the files in `folder`, in upper case, as DOS shows them.
inline std::set<std::string> dos_names(const std::filesystem::path& folder) {
  std::set<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(folder)) {
    std::string name = e.path().filename().string();
    for (char& ch : name) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    names.insert(name);
  }
  return names;
}

}  // namespace vtu::testing
