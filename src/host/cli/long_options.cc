/*
 * Resolves a typed option name to its index in a list of names. An exact name or a prefix selects
 * an entry; when nothing matches, edit distance picks a likely spelling for the error text only,
 * and the lookup still fails.
 */
#include "host/cli/long_options.h"

#include <algorithm>
#include <vector>

#include "host/core/quote.h"

namespace host {

namespace {

// Optimal string alignment distance: insertions, deletions, substitutions
// and swaps of neighbours, each 1.
size_t spelling_distance(std::string_view a, std::string_view b) {
  // d[i][j] is the distance between the first i characters of a and the first j of b; row and
  // column 0 stand for empty prefixes.
  std::vector<std::vector<size_t>> d(a.size() + 1, std::vector<size_t>(b.size() + 1));
  for (size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
  for (size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
  for (size_t i = 1; i <= a.size(); ++i)
    for (size_t j = 1; j <= b.size(); ++j) {
      const size_t cost = a[i - 1] == b[j - 1] ? 0 : 1;
      d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + cost});
      // "ab" against "ba" costs d[0][0] + 1 = 1 here, not 2 substitutions.
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
        d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
    }
  return d[a.size()][b.size()];
}

}  // namespace

std::string closest_word(std::string_view word, std::span<const char* const> candidates) {
  std::string best;
  // Exclusive limit: 8 letters give 3 + 1 = 4, so distance 3 still passes. Ties keep the earlier
  // candidate.
  size_t best_distance = std::max<size_t>(1, (word.size() + 1) / 3) + 1;
  for (const char* c : candidates) {
    const size_t d = spelling_distance(word, c);
    if (d < best_distance) {
      best_distance = d;
      best = c;
    }
  }
  return best;
}

int find_long_option(std::span<const char* const> names, std::string_view word, std::string* error) {
  int found = -1;
  std::string candidates;
  for (size_t k = 0; k < names.size(); ++k) {
    std::string_view name = names[k];
    if (name == word) return static_cast<int>(k);
    // An empty word, as from "--=x", would otherwise be a prefix of every name.
    if (!word.empty() && name.starts_with(word)) {
      candidates += std::string(found < 0 ? "" : " ") + "'--" + std::string(name) + "'";
      found = found < 0 ? static_cast<int>(k) : -2;
    }
  }
  if (found == -1) {
    *error = "unrecognized option '--" + shown_text(word) + "'";
    if (const std::string near = closest_word(word, names); !near.empty()) *error += "; did you mean '--" + near + "'?";
  }
  if (found == -2) *error = "option '--" + shown_text(word) + "' is ambiguous; possibilities: " + candidates;
  return found < 0 ? -1 : found;
}

}  // namespace host
