#include "host/term/caps.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "base/files.h"

namespace host::term {
namespace {

bool starts_with(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }

// A compiled terminfo entry, read with every offset checked: its numbers
// and the names of its extended capabilities with their kinds.
class TerminfoReader {
 public:
  explicit TerminfoReader(std::string_view bytes) : b_(bytes) {}

  bool has_truecolour() {
    const int magic = u16(0);
    if (magic != 0432 && magic != 01036) return false;
    const int number_size = magic == 01036 ? 4 : 2;
    const int names = u16(2), bools = u16(4), numbers = u16(6), strings = u16(8), table = u16(10);
    if (names < 0 || bools < 0 || numbers < 0 || strings < 0 || table < 0) return false;
    size_t at = 12 + static_cast<size_t>(names) + static_cast<size_t>(bools);
    at += at % 2;
    // max_colors is the 14th number: 2^24 colours is true colour.
    constexpr int kMaxColours = 13;
    if (numbers > kMaxColours && number(at + kMaxColours * number_size, number_size) >= (1 << 24)) return true;
    at += static_cast<size_t>(numbers) * number_size + static_cast<size_t>(strings) * 2 + static_cast<size_t>(table);
    at += at % 2;
    return extended_has_truecolour(at, number_size);
  }

 private:
  int u16(size_t at) const {
    if (at + 2 > b_.size()) return -1;
    const int v = static_cast<uint8_t>(b_[at]) | static_cast<uint8_t>(b_[at + 1]) << 8;
    return v >= 0x8000 ? -1 : v;  // negative counts and absent values alike
  }
  int64_t number(size_t at, int size) const {
    if (at + static_cast<size_t>(size) > b_.size()) return -1;
    int64_t v = 0;
    for (int k = size - 1; k >= 0; --k) v = v << 8 | static_cast<uint8_t>(b_[at + static_cast<size_t>(k)]);
    return v;
  }
  // The string at `at` up to its NUL, or "" past the end.
  std::string_view text(size_t at) const {
    if (at >= b_.size()) return {};
    const size_t end = b_.find('\0', at);
    return end == std::string_view::npos ? std::string_view{} : b_.substr(at, end - at);
  }

  // The extended part: five counts, the flags, the numbers, the strings'
  // offsets, the names' offsets, then the strings and after them the names.
  bool extended_has_truecolour(size_t at, int number_size) const {
    const int bools = u16(at), numbers = u16(at + 2), strings = u16(at + 4);
    if (bools < 0 || numbers < 0 || strings < 0) return false;
    size_t flags = at + 10, nums = flags + static_cast<size_t>(bools);
    nums += nums % 2;
    const size_t string_offsets = nums + static_cast<size_t>(numbers) * number_size;
    const size_t name_offsets = string_offsets + static_cast<size_t>(strings) * 2;
    const size_t table = name_offsets + static_cast<size_t>(bools + numbers + strings) * 2;
    // The names begin after the last string value.
    size_t names = table;
    std::vector<int> values;
    for (int i = 0; i < strings; ++i) {
      const int off = u16(string_offsets + static_cast<size_t>(i) * 2);
      values.push_back(off);
      if (off >= 0)
        names = std::max(names, table + static_cast<size_t>(off) + text(table + static_cast<size_t>(off)).size() + 1);
    }
    for (int i = 0; i < bools + numbers + strings; ++i) {
      const int off = u16(name_offsets + static_cast<size_t>(i) * 2);
      if (off < 0) continue;
      const std::string_view name = text(names + static_cast<size_t>(off));
      if (i < bools) {
        if ((name == "Tc" || name == "RGB") && flags + static_cast<size_t>(i) < b_.size() &&
            b_[flags + static_cast<size_t>(i)] == 1)
          return true;
      } else if (i < bools + numbers) {
        if (name == "RGB" && number(nums + static_cast<size_t>(i - bools) * number_size, number_size) > 0) return true;
      } else if ((name == "RGB" || name == "setrgbf") && values[static_cast<size_t>(i - bools - numbers)] >= 0) {
        return true;
      }
    }
    return false;
  }

  std::string_view b_;
};

// The numbers of a parameter string, one a field between ';' or ':' (an
// empty field is -1).
std::vector<int> fields(std::string_view s) {
  std::vector<int> out(1, -1);
  for (char c : s) {
    if (c == ';' || c == ':') {
      out.push_back(-1);
    } else if (c >= '0' && c <= '9') {
      if (out.back() < 0) out.back() = 0;
      if (out.back() < 100000) out.back() = out.back() * 10 + (c - '0');
    }
  }
  return out;
}

}  // namespace

const char kTruecolourQuestions[] =
    "\x1bP+q5463;524742\x1b\\"               // XTGETTCAP Tc;RGB
    "\x1b[48;2;1;2;3m\x1bP$qm\x1b\\\x1b[m";  // DECRQSS SGR of a direct colour, then the pen back

bool terminfo_entry_has_truecolour(std::string_view entry) { return TerminfoReader(entry).has_truecolour(); }

std::string terminfo_entry(std::string_view term, const Getenv& getenv) {
  if (term.empty() || term.find('/') != std::string_view::npos || term.find("..") != std::string_view::npos) return {};
  auto get = [&](const char* name) -> std::string {
    const char* v = getenv(name);
    return v ? v : "";
  };
  std::vector<std::string> dirs;
  if (!get("TERMINFO").empty()) dirs.push_back(get("TERMINFO"));
  if (!get("HOME").empty()) dirs.push_back(get("HOME") + "/.terminfo");
  const std::vector<std::string> system = {"/etc/terminfo", "/lib/terminfo", "/usr/share/terminfo"};
  const std::string list = get("TERMINFO_DIRS");
  for (size_t start = 0; !list.empty() && start <= list.size();) {
    const size_t end = std::min(list.find(':', start), list.size());
    if (end == start)
      dirs.insert(dirs.end(), system.begin(), system.end());  // an empty entry: the system's places
    else
      dirs.push_back(list.substr(start, end - start));
    start = end + 1;
  }
  dirs.insert(dirs.end(), system.begin(), system.end());
  char hex[3];
  std::snprintf(hex, sizeof hex, "%02x", static_cast<unsigned char>(term[0]));
  for (const std::string& dir : dirs)
    for (const std::string& sub : {std::string(1, term[0]), std::string(hex)}) {
      std::string bytes;
      if (base::read_file(dir + "/" + sub + "/" + std::string(term), &bytes) && !bytes.empty()) return bytes;
    }
  return {};
}

bool replies_say_truecolour(std::string_view r) {
  // XTGETTCAP: DCS 1 + r NAME[=VALUE] ST for a capability the terminal has.
  for (size_t at = r.find("\x1bP1+r"); at != std::string_view::npos; at = r.find("\x1bP1+r", at + 1)) {
    const std::string_view name = r.substr(at + 5, 6);
    if (name.starts_with("5463") || name.starts_with("524742")) return true;
  }
  // DECRQSS: DCS 1 $ r PARAMS m ST, the colours as set: 48;2;1;2;3, or with
  // colons and perhaps an empty colour space (48:2::1:2:3).
  for (size_t at = r.find("$r"); at != std::string_view::npos; at = r.find("$r", at + 1)) {
    const size_t end = r.find('m', at);
    if (end == std::string_view::npos) break;
    const std::vector<int> v = fields(r.substr(at + 2, end - at - 2));
    for (size_t k = 0; k + 4 < v.size(); ++k) {
      if (v[k] != 48 || v[k + 1] != 2) continue;
      size_t c = k + 2;
      if (c + 3 < v.size() && v[c] == -1) ++c;  // the colour space left empty
      if (c + 2 < v.size() && v[c] == 1 && v[c + 1] == 2 && v[c + 2] == 3) return true;
    }
  }
  return false;
}

Caps caps_from_environment(const Getenv& getenv) {
  auto get = [&](const char* name) -> std::string_view {
    const char* v = getenv(name);
    return v ? std::string_view(v) : std::string_view();
  };
  Caps caps;
  std::string_view colorterm = get("COLORTERM"), term = get("TERM"), program = get("TERM_PROGRAM");
  caps.truecolour = colorterm == "truecolor" || colorterm == "24bit";
  caps.truecolour_known = caps.truecolour;
  caps.in_tmux = !get("TMUX").empty() || starts_with(term, "tmux") || starts_with(term, "screen");
  if (caps.in_tmux) {
    // tmux draws pictures only through passthrough, which is off unless
    // configured: symbols are what is known to work.
    caps.graphics = Graphics::kSymbols;
    caps.graphics_known = true;
  } else if (!get("KITTY_WINDOW_ID").empty() || term == "xterm-kitty" || program == "WezTerm" || program == "ghostty" ||
             term == "xterm-ghostty") {
    caps.graphics = Graphics::kKitty;
    caps.graphics_known = true;
  } else if (term == "mlterm" || starts_with(term, "foot") || term == "yaft-256color" || program == "iTerm.app" ||
             term.find("sixel") != std::string_view::npos) {
    caps.graphics = Graphics::kSixel;
    caps.graphics_known = true;
  } else if (term == "linux" || term == "dumb" || term.empty() || program == "vscode" || program == "Apple_Terminal" ||
             !get("VTE_VERSION").empty()) {
    caps.graphics = Graphics::kSymbols;
    caps.graphics_known = true;
    // The console and Terminal.app are known not to draw direct colours.
    if (term == "linux" || program == "Apple_Terminal") caps.truecolour_known = true;
  }
  return caps;
}

bool apply_graphics_option(const std::string& option, Caps* caps) {
  if (option == "auto" || option.empty()) return true;
  if (option == "kitty")
    caps->graphics = Graphics::kKitty;
  else if (option == "sixel")
    caps->graphics = Graphics::kSixel;
  else if (option == "symbols")
    caps->graphics = Graphics::kSymbols;
  else
    return false;
  caps->graphics_known = true;
  return true;
}

bool device_attributes_have_sixel(std::string_view reply) {
  size_t start = reply.find("\x1b[?");
  if (start == std::string_view::npos) return false;
  size_t end = reply.find('c', start);
  if (end == std::string_view::npos) return false;
  std::string_view list = reply.substr(start + 3, end - start - 3);
  bool first = true;
  while (!list.empty()) {
    size_t semi = list.find(';');
    std::string_view item = list.substr(0, semi);
    // The first number is the terminal's class, not a feature: "ESC[?62;4c" has sixel, "ESC[?4c"
    // does not. Whole items are compared, so 14 or 42 does not match.
    if (!first && item == "4") return true;
    first = false;
    if (semi == std::string_view::npos) break;
    list.remove_prefix(semi + 1);
  }
  return false;
}

}  // namespace host::term
