// Long options in the manner of getopt_long: "--name=VALUE" or "--name VALUE",
// any unambiguous prefix of a name, "--" ending the options, and parsing
// stopping at the first word that is not an option (the command's own words
// follow). Each command keeps its options as one table.
#pragma once
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "host/core/quote.h"

namespace host {

template <typename Target>
struct LongOption {
  const char* name;  // without the leading "--"
  bool takes_value;
  char short_name;  // 0: none ("-h" stands for "--help")
  // Stores the value; false with a message (the option's name is put in front).
  std::function<bool(Target&, std::string_view value, std::string* error)> apply;
};

/// The candidate closest to `word` by spelling (a letter missing, extra,
/// wrong or two swapped, about one in three at most); empty when none is.
std::string closest_word(std::string_view word, std::span<const char* const> candidates);

/// The entry of `names` that `word` names: an exact match, else the one name
/// it begins. -1 with a message when none or several do (naming the closest
/// name when one is close).
int find_long_option(std::span<const char* const> names, std::string_view word, std::string* error);

/// Parses options from words[*at] on and leaves *at at the first word that is
/// not an option (after a lone "--"). False with a message on a malformed option.
template <typename Target>
bool parse_long_options(std::span<const LongOption<Target>> table, const std::vector<std::string>& words, size_t* at,
                        Target& target, std::string* error) {
  std::vector<const char*> names;
  for (const auto& o : table) names.push_back(o.name);
  size_t& i = *at;
  while (i < words.size()) {
    std::string_view w = words[i];
    if (w == "--") {
      ++i;
      return true;
    }
    const LongOption<Target>* option = nullptr;
    std::string_view value;
    bool has_value = false;
    if (w.size() == 2 && w[0] == '-' && w[1] != '-') {
      for (const auto& o : table)
        if (o.short_name && o.short_name == w[1]) option = &o;
      if (!option) return true;  // not ours: the command's own word
    } else if (w.starts_with("--")) {
      size_t eq = w.find('=');
      std::string_view name = w.substr(2, eq == std::string_view::npos ? std::string_view::npos : eq - 2);
      int k = find_long_option(names, name, error);
      if (k < 0) return false;
      option = &table[static_cast<size_t>(k)];
      if (eq != std::string_view::npos) {
        has_value = true;
        value = w.substr(eq + 1);
      }
    } else {
      return true;
    }
    const std::string shown = std::string("--") + option->name;
    ++i;
    if (option->takes_value && !has_value) {
      if (i == words.size()) {
        *error = "option '" + shown + "' requires a value";
        return false;
      }
      value = words[i++];
    } else if (!option->takes_value && has_value) {
      *error = "option '" + shown + "' takes no value";
      return false;
    }
    std::string why;
    if (!option->apply(target, value, &why)) {
      *error = shown + ": " + why;
      return false;
    }
  }
  return true;
}

/// The words that name the options of `table`: "--name" for each, then
/// "-c" for each short name.
template <typename Target>
std::vector<std::string> option_words(std::span<const LongOption<Target>> table) {
  std::vector<std::string> words;
  for (const auto& o : table) words.push_back(std::string("--") + o.name);
  for (const auto& o : table)
    if (o.short_name) words.push_back(std::string("-") + o.short_name);
  return words;
}

/// A value chosen from a list of names, as an enum.
template <typename Enum>
struct Choice {
  const char* name;
  Enum value;
};

/// Finds `value` among `choices` (exactly: values are not abbreviated).
template <typename Enum>
bool choose(std::span<const Choice<Enum>> choices, std::string_view value, Enum* out, std::string* error) {
  for (const auto& c : choices) {
    if (value == c.name) {
      *out = c.value;
      return true;
    }
  }
  *error = "expected ";
  for (size_t n = 0; n < choices.size(); ++n)
    *error += std::string(n == 0 ? "" : n + 1 == choices.size() ? " or " : ", ") + choices[n].name;
  *error += ", found " + quoted_text(value);
  return false;
}

}  // namespace host
