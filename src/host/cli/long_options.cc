#include "host/cli/long_options.h"

#include "host/core/quote.h"

namespace host {

int find_long_option(std::span<const char* const> names, std::string_view word, std::string* error) {
  int found = -1;
  std::string candidates;
  for (size_t k = 0; k < names.size(); ++k) {
    std::string_view name = names[k];
    if (name == word) return static_cast<int>(k);
    if (!word.empty() && name.starts_with(word)) {
      candidates += std::string(found < 0 ? "" : " ") + "'--" + std::string(name) + "'";
      found = found < 0 ? static_cast<int>(k) : -2;
    }
  }
  if (found == -1) *error = "unrecognized option '--" + shown_text(word) + "'";
  if (found == -2) *error = "option '--" + shown_text(word) + "' is ambiguous; possibilities: " + candidates;
  return found < 0 ? -1 : found;
}

}  // namespace host
