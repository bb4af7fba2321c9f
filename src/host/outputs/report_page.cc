// The HTML of the report page: a card per picture, then the header that the
// style shows first: the pictures out of range, each leading to its card,
// and the facts about the machine, its monitor and the runs.
#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <set>

#include "base/text.h"
#include "emu/bios/mode_table.h"
#include "emu/monitor.h"
#include "host/core/byte_escape.h"
#include "host/outputs/report.h"

namespace host {

namespace fs = std::filesystem;

namespace {

// "105h" -> 105h; -1 for anything else.
int mode_number(const std::string& mode_text) {
  if (mode_text.size() < 2 || mode_text.back() != 'h') return -1;
  int value = 0;
  for (size_t i = 0; i + 1 < mode_text.size(); ++i) {
    const char c = mode_text[i];
    int d = c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
    if (d < 0 || value > 0xFFF) return -1;
    value = value * 16 + d;
  }
  return value;
}

// A number of colours as the mode list writes it: "16", "32K", "16.8M".
std::string colour_count_text(uint32_t count) {
  char text[16];
  if (count < 1024) {
    std::snprintf(text, sizeof text, "%u", count);
  } else if (count < 1024 * 1024) {
    std::snprintf(text, sizeof text, "%uK", count / 1024);
  } else {
    std::snprintf(text, sizeof text, "%.1fM", count / 1e6);
  }
  return text;
}

// The BIOS's mode of a picture's "Mode" text (the controller's own numbers
// of the VESA modes give their twins); null for a mode the BIOS does not have.
const emu::ModeInfo* bios_mode(const std::string& mode_text) {
  const int value = mode_number(mode_text);
  return value < 0 ? nullptr : emu::find_mode(static_cast<uint16_t>(value));
}

// "256 colours", "16 colours, text", "mono text"; empty for no mode.
std::string colours_of(const std::string& mode_text) {
  const emu::ModeInfo* info = bios_mode(mode_text);
  if (!info) return {};
  const emu::ModeColours colours = emu::mode_colours(*info);
  const bool text = emu::is_text(info->model);
  if (colours.mono) return text ? "mono text" : "mono";
  return colour_count_text(colours.count) + " colours" + (text ? ", text" : "");
}

// The extended modes, whose refresh the Monitor Type chooses through GC 13h:
// those the BIOS times by a run of timings.
bool refresh_is_chosen(const std::string& mode_text) {
  const emu::ModeInfo* info = bios_mode(mode_text);
  return info && info->timing;
}

// The characters that stand for markup, and the entities that show them.
struct Entity {
  char c;
  const char* text;
};
constexpr Entity kEntities[] = {{'&', "&amp;"}, {'<', "&lt;"}, {'>', "&gt;"}, {'"', "&quot;"}, {'\'', "&#39;"}};

std::string escape_html(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (char c : s) {
    if (c != '&' && c != '<' && c != '>' && c != '"' && c != '\'') {
      out += c;
      continue;
    }
    const Entity* e =
        std::find_if(std::begin(kEntities), std::end(kEntities), [c](const Entity& e) { return e.c == c; });
    out += e->text;
  }
  return out;
}

bool is_url_safe(unsigned char u) {
  return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '.' || u == '_' || u == '-';
}

// A file name as a relative URL: every byte but letters, digits and "._-"
// percent-encoded, so "#", "?" or "%" in a name still name the file.
std::string url_of_file(std::string_view name) { return escape_bytes(name, is_url_safe, "%"); }

bool is_in_range(const std::string& monitor_chunk) { return monitor_chunk.ends_with(": in range"); }

// "VGA: Out of range ..." -> "VGA", "Out of range ...".
std::pair<std::string, std::string> split_verdict(const std::string& monitor_chunk) {
  const size_t colon = monitor_chunk.rfind(": ");  // a monitor's name may hold one; the verdict never does
  if (colon == std::string::npos) return {"", monitor_chunk};
  return {monitor_chunk.substr(0, colon), monitor_chunk.substr(colon + 2)};
}

const char* const kPageStyle = R"(
:root { color-scheme: light; font-family: system-ui, sans-serif; line-height: 1.4; }
body { margin: 0 auto; padding: 1rem; max-width: 80rem; color: #111; background: #fff;
       display: flex; flex-direction: column; }
header { order: -1; }
h1 { font-size: 1.5rem; margin: 0 0 .75rem; }
.failing { border: 3px solid #c00; border-radius: .4rem; background: #fff0f0; padding: .5rem .75rem;
           margin: 0 0 1rem; }
.failing h2 { font-size: 1.1rem; margin: 0 0 .3rem; color: #b00; }
.failing ul { margin: 0; padding-left: 1.1rem; }
.all-in { font-weight: 600; color: #060; margin: 0 0 1rem; }
dl.facts { display: grid; grid-template-columns: max-content 1fr; gap: .25rem 1rem; margin: 0 0 1rem; }
dl.facts dt { font-weight: 600; }
dl.facts dd { margin: 0; overflow-wrap: anywhere; }
dl.facts ul { margin: 0; padding-left: 1.1rem; }
code { font-family: ui-monospace, monospace; font-size: .95em; }
ol.cards { list-style: none; margin: 0; padding: 0; display: grid;
           grid-template-columns: repeat(auto-fill, minmax(15rem, 1fr)); gap: 1rem; }
.card { border: 1px solid #bbb; border-radius: .4rem; padding: .5rem; background: #fafafa;
        break-inside: avoid; page-break-inside: avoid; min-width: 0; }
.card.out { border: 3px solid #c00; background: #fff0f0; }
.card:target { outline: 3px solid #06c; outline-offset: 2px; }
.card img { display: block; width: 100%; height: auto; aspect-ratio: 4 / 3; object-fit: fill;
            image-rendering: pixelated; background: #000; }
.card h2 { font-size: 1.05rem; margin: .4rem 0 .2rem; }
.card p { margin: .1rem 0; font-size: .9rem; overflow-wrap: anywhere; }
.verdict { font-weight: 600; color: #060; }
.out .verdict { color: #b00; }
.counts .out-count { color: #b00; font-weight: 600; }
.fold { position: absolute; opacity: 0; width: 1px; height: 1px; margin: 0; }
.fold-label { display: none; font-size: .9rem; color: #06c; cursor: pointer; text-decoration: underline; }
.fold:focus-visible + .fold-label { outline: 2px solid #06c; }
@media (max-width: 40rem) {
  body { padding: .5rem; }
  dl.facts { grid-template-columns: 1fr; }
  dl.facts dd { margin-bottom: .3rem; }
  ol.cards { grid-template-columns: repeat(2, minmax(0, 1fr)); gap: .5rem; }
  .card h2 { font-size: .95rem; }
  .fold-label { display: inline-block; }
  .more { display: none; }
  .fold:checked ~ .more { display: block; }
}
@media print {
  body { max-width: none; padding: 0; font-size: 10pt; }
  ol.cards { grid-template-columns: repeat(3, 1fr); gap: .4rem; }
  .card { background: none; }
  .card.out { background: none; }
  .fold-label { display: none; }
  .more { display: block; }
  a { color: inherit; text-decoration: none; }
}
)";

// "56.82 kHz, 70.23 Hz, 80.000 MHz" -> "80.000 MHz pixel clock, H 56.82 kHz,
// V 70.23 Hz"; anything else as it is.
std::string rates_in_words(const std::string& rates) {
  const size_t a = rates.find(", ");
  const size_t b = a == std::string::npos ? a : rates.find(", ", a + 2);
  if (b == std::string::npos) return rates;
  return rates.substr(b + 2) + " pixel clock, H " + rates.substr(0, a) + ", V " + rates.substr(a + 2, b - a - 2);
}

// A "Timing" chunk read back: "1024x768, 56.82 kHz, 70.23 Hz interlaced, 80.000 MHz".
struct Timing {
  bool known = false;
  std::string resolution, field_rate;  // "1024x768", "70.23 Hz interlaced"
  emu::MonitorTiming t;
};

Timing timing_of(const std::string& chunk) {
  Timing r;
  const size_t a = chunk.find(", ");
  const size_t b = a == std::string::npos ? a : chunk.find(", ", a + 2);
  const size_t c = b == std::string::npos ? b : chunk.find(", ", b + 2);
  if (c == std::string::npos) return r;
  r.resolution = chunk.substr(0, a);
  r.field_rate = chunk.substr(b + 2, c - b - 2);
  r.t.interlaced = r.field_rate.ends_with(" interlaced");
  r.known = std::sscanf(chunk.c_str() + a + 2, "%lf kHz", &r.t.horizontal_khz) == 1 &&
            std::sscanf(chunk.c_str() + b + 2, "%lf Hz", &r.t.vertical_hz) == 1;
  return r;
}

// GC 13h of a "Refresh" chunk ("GC 13h = 5Ah: ..."); -1 when it has none.
int gc13_of(const std::string& chunk) {
  unsigned v = 0;
  return std::sscanf(chunk.c_str(), "GC 13h = %2xh", &v) == 1 ? static_cast<int>(v) : -1;
}

// What the Monitor Type asked for beside what the monitor measured:
// "Refresh: programmed 72 Hz, measured 70.23 Hz"; empty when the timing is
// not known.
std::string refresh_line(const ReportPicture& p, const Timing& timing) {
  if (!timing.known) return {};
  const std::string measured = "measured " + timing.field_rate;
  if (!refresh_is_chosen(p.text("Mode"))) return "Refresh: " + measured + " (the mode's own timing)";
  const int gc13 = gc13_of(p.text("Refresh"));
  const std::string programmed = gc13 < 0 ? "" : programmed_refresh(static_cast<uint8_t>(gc13), timing.resolution);
  if (programmed.empty()) return "Refresh: " + measured;
  return "Refresh: programmed " + programmed + ", " + measured;
}

// "30.5-32.5 and 34.5-37": the horizontal bands of a monitor.
std::string bands(const emu::MonitorModel& m) {
  std::string s = base::formatted("%g-%g", m.horizontal_khz[0].low, m.horizontal_khz[0].high);
  if (m.horizontal_khz[1].high > 0)
    s += base::formatted(" and %g-%g", m.horizontal_khz[1].low, m.horizontal_khz[1].high);
  return s;
}

// Which of the signal's rates the monitor on the cable does not take:
// "H 56.8 kHz outside 30.5-32.5 kHz"; empty when that is not known.
std::string why_out(const std::string& monitor, const Timing& timing) {
  const std::optional<emu::MonitorKind> kind = emu::monitor_kind_named(monitor);
  if (!kind || !timing.known) return {};
  const emu::MonitorModel& m = emu::monitor_model(*kind);
  auto within = [](const emu::ScanBand& b, double v) { return b.high > 0 && v >= b.low && v <= b.high; };
  std::vector<std::string> why;
  if (!within(m.horizontal_khz[0], timing.t.horizontal_khz) && !within(m.horizontal_khz[1], timing.t.horizontal_khz))
    why.push_back(base::formatted("H %.1f kHz", timing.t.horizontal_khz) + " outside " + bands(m) + " kHz");
  if (!within(m.vertical_hz, timing.t.vertical_hz))
    why.push_back(base::formatted("V %.1f Hz outside %g", timing.t.vertical_hz, m.vertical_hz.low) +
                  base::formatted("-%g Hz", m.vertical_hz.high));
  if (timing.t.interlaced && !m.interlace) why.push_back("interlaced, which it does not take");
  std::string s;
  for (const std::string& w : why) s += (s.empty() ? "" : "; ") + w;
  return s;
}

// The "Run" or "Runs" fact: a list of the runs, or that there are none yet.
std::string runs_fact(const std::vector<ReportSummary::Run>& runs) {
  std::string h = std::string("<dt>") + (runs.size() > 1 ? "Runs" : "Run") + "</dt><dd>";
  if (runs.empty()) {
    h += "no pictures yet";
  } else {
    h += "<ul>\n";
    for (const ReportSummary::Run& r : runs) {
      h += "<li>" + escape_html(r.date.empty() ? "date not recorded" : r.date) + ": <code>" +
           escape_html(r.command.empty() ? "command line not recorded" : r.command) + "</code> (" +
           std::to_string(r.pictures) + (r.pictures == 1 ? " picture" : " pictures") + ")</li>\n";
    }
    h += "</ul>";
  }
  return h + "</dd>\n";
}

std::string card_id(size_t index) { return "c" + std::to_string(index + 1); }

// A field of a picture's record: a backslash and a line end escaped, so
// that a line end separates fields.
void put_field(std::string* out, std::string_view v) {
  for (char c : v) {
    if (c == '\\')
      *out += "\\\\";
    else if (c == '\n')
      *out += "\\n";
    else
      *out += c;
  }
  *out += '\n';
}

// The fields of a record, each unescaped; empty when it is malformed.
std::vector<std::string> fields_of(std::string_view record) {
  std::vector<std::string> fields;
  std::string f;
  for (size_t i = 0; i < record.size(); ++i) {
    const char c = record[i];
    if (c == '\n') {
      fields.push_back(std::move(f));
      f.clear();
    } else if (c == '\\') {
      if (++i == record.size()) return {};
      if (record[i] == 'n')
        f += '\n';
      else if (record[i] == '\\')
        f += '\\';
      else
        return {};
    } else {
      f += c;
    }
  }
  if (!f.empty()) return {};  // the last field has its line end
  return fields;
}

// The text that the entities of escape_html stand for.
bool unescape_html(std::string_view s, std::string* out) {
  out->clear();
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '&') {
      *out += s[i];
      continue;
    }
    const Entity* e = std::find_if(std::begin(kEntities), std::end(kEntities),
                                   [&](const Entity& e) { return s.substr(i).starts_with(e.text); });
    if (e == std::end(kEntities)) return false;
    *out += e->c;
    i += std::strlen(e->text) - 1;
  }
  return true;
}

// How many pictures, how many modes among them, how many out of range.
std::string counts_fact(const ReportSummary& s) {
  return "<dt>Counts</dt><dd class=\"counts\">" + std::to_string(s.pictures) +
         (s.pictures == 1 ? " picture, " : " pictures, ") + std::to_string(s.modes.size()) +
         (s.modes.size() == 1 ? " mode" : " modes") + " tested, <span" +
         (s.out_of_range ? " class=\"out-count\"" : "") + ">" + std::to_string(s.out_of_range) +
         " out of range</span></dd>\n";
}

// First on the page: each mode out of range, with why, leading to its cards.
std::string failing_summary(const ReportSummary& s) {
  if (s.pictures == 0) return {};
  if (s.out_of_range == 0)
    return "<p class=\"all-in\">" +
           std::string(s.pictures == 1 ? "The picture is" : "All " + std::to_string(s.pictures) + " pictures are") +
           " in range.</p>\n";
  std::string h = "<section class=\"failing\">\n<h2>" + std::to_string(s.out_of_range) + " of " +
                  std::to_string(s.pictures) + (s.pictures == 1 ? " picture" : " pictures") +
                  " out of range</h2>\n<ul>\n";
  // The later cards of a mode: the first few, then how many more, so that
  // the summary stays short however many runs the folder holds.
  constexpr size_t kAgain = 3;
  for (const ReportSummary::Failing& f : s.failing) {
    h += f.line;
    for (size_t k = 1; k < f.cards.size() && k <= kAgain; ++k)
      h += std::string(k == 1 ? "; again in " : ", ") + "<a href=\"#" + card_id(f.cards[k]) + "\">picture " +
           std::to_string(f.cards[k] + 1) + "</a>";
    if (f.cards.size() > kAgain + 1) h += " and " + std::to_string(f.cards.size() - kAgain - 1) + " more";
    h += "</li>\n";
  }
  return h + "</ul>\n</section>\n";
}

// The header: what is out of range, then the machine as the last picture
// found it, and every run.
std::string page_header(const ReportSummary& s) {
  auto fact = [&](std::string_view key) {
    const std::string& v = s.last.text(key);
    return v.empty() ? std::string("not recorded") : v;
  };
  std::string monitor = split_verdict(s.last.text("Monitor")).first;
  if (monitor.empty()) monitor = "not recorded";
  // The ranges as the run recorded them; pictures from before, by the name.
  const std::string& ranges = s.last.text("Monitor ranges");
  if (!ranges.empty())
    monitor += " (" + ranges + ")";
  else if (const std::optional<emu::MonitorKind> kind = emu::monitor_kind_named(monitor))
    monitor += " (" + emu::describe_ranges(emu::monitor_model(*kind)) + ")";
  // What the header tells rides on it, so that the next run into the folder
  // need not read the pictures again.
  std::string h = "<header data-summary=\"" + escape_html(summary_record(s)) + "\">\n<h1>Q5820 test report</h1>\n" +
                  failing_summary(s);
  h += "<dl class=\"facts\">\n";
  h += "<dt>Controller</dt><dd>Q5820, " + escape_html(fact("Controller")) + "</dd>\n";
  h += "<dt>Monitor on the cable</dt><dd>" + escape_html(monitor) + "</dd>\n";
  h += "<dt>Monitor Type</dt><dd>" + escape_html(fact("Monitor Type")) + "</dd>\n";
  h += "<dt>Refresh</dt><dd>" + escape_html(fact("Refresh")) + "</dd>\n";
  h += runs_fact(s.runs);
  h += counts_fact(s);
  return h + "</dl>\n</header>\n";
}

}  // namespace

std::string report_page_start(const fs::path& dir) {
  std::string h;
  h += "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n";
  h += "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n";
  const std::string folder = dir.filename().empty() ? dir.parent_path().filename().string() : dir.filename().string();
  h += "<title>Q5820 test report: " + escape_html(folder) + "</title>\n";
  h += "<style>" + std::string(kPageStyle) + "</style>\n</head>\n<body>\n";
  return h + "<main>\n<ol class=\"cards\">\n";
}

// The card of one picture: the picture, linked to its file, its mode and
// the monitor's verdict; then, folded away on a phone, the resolution and
// colours, the refresh programmed and measured, the timing, the hold and the
// text dump.
std::string report_card(const ReportPicture& p, size_t index) {
  const std::string mode = p.text("Mode");
  const std::string timing_chunk = p.text("Timing");
  const std::string monitor_chunk = p.text("Monitor");
  const bool in_range = is_in_range(monitor_chunk);
  const std::string verdict = split_verdict(monitor_chunk).second;
  const std::string hold = p.text("Hold");
  const Timing timing = timing_of(timing_chunk);
  // "1024x768, 56.82 kHz, 70.23 Hz, 80.000 MHz": the resolution first.
  std::string resolution = timing_chunk.substr(0, timing_chunk.find(", "));
  std::string rates =
      timing_chunk.find(", ") == std::string::npos ? "" : timing_chunk.substr(timing_chunk.find(", ") + 2);
  if (resolution.empty()) resolution = std::to_string(p.width) + "x" + std::to_string(p.height);
  const std::string colours = colours_of(mode);
  const std::string alt = "Mode " + (mode.empty() ? std::string("?") : mode) + ", " + resolution;
  const std::string id = card_id(index);
  std::string h = std::string("<li class=\"card") + (in_range ? "" : " out") + "\" id=\"" + id + "\">\n";
  h += "<a href=\"" + url_of_file(p.file) + "\"><img src=\"" + url_of_file(p.file) + "\" alt=\"" + escape_html(alt) +
       "\" width=\"" + std::to_string(p.width) + "\" height=\"" + std::to_string(p.height) + "\"></a>\n";
  h += "<h2>Mode " + escape_html(mode.empty() ? "not recorded" : mode) + "</h2>\n";
  h += "<p class=\"verdict\">" +
       escape_html(monitor_chunk.empty() ? "verdict not recorded"
                   : in_range            ? "In range"
                                         : verdict) +
       "</p>\n";
  h += "<input type=\"checkbox\" class=\"fold\" id=\"f" + id + "\"><label class=\"fold-label\" for=\"f" + id +
       "\">Details</label>\n<div class=\"more\">\n";
  h += "<p>" + escape_html(resolution) + (colours.empty() ? "" : ", " + colours) + "</p>\n";
  if (const std::string refresh = refresh_line(p, timing); !refresh.empty())
    h += "<p class=\"refresh\">" + escape_html(refresh) + "</p>\n";
  h += "<p>" + escape_html(rates.empty() ? "timing not recorded" : rates_in_words(rates)) + "</p>\n";
  h += "<p>Held: " + escape_html(hold.empty() ? "not recorded" : hold == "key" ? "until a key" : hold) + "</p>\n";
  h += "<p><small>" + escape_html(p.file) + "</small></p>\n";
  if (!p.text_file.empty())
    h += "<p><a class=\"text-dump\" href=\"" + url_of_file(p.text_file) + "\">Text dump</a></p>\n";
  return h + "</div>\n</li>\n";
}

std::string summary_record(const ReportSummary& s) {
  std::string r;
  put_field(&r, "1");  // the form of the record
  put_field(&r, std::to_string(s.pictures));
  put_field(&r, std::to_string(s.out_of_range));
  put_field(&r, s.last_file);
  put_field(&r, std::to_string(s.last.texts.size()));
  for (const auto& [key, value] : s.last.texts) {
    put_field(&r, key);
    put_field(&r, value);
  }
  put_field(&r, std::to_string(s.modes.size()));
  for (const std::string& m : s.modes) put_field(&r, m);
  put_field(&r, std::to_string(s.runs.size()));
  for (const ReportSummary::Run& run : s.runs) {
    put_field(&r, run.date);
    put_field(&r, run.command);
    put_field(&r, std::to_string(run.pictures));
  }
  put_field(&r, std::to_string(s.failing.size()));
  for (const ReportSummary::Failing& f : s.failing) {
    put_field(&r, f.mode);
    put_field(&r, f.line);
    put_field(&r, std::to_string(f.cards.size()));
    for (size_t c : f.cards) put_field(&r, std::to_string(c));
  }
  return r;
}

bool parse_summary_record(std::string_view record, ReportSummary* out) {
  const std::vector<std::string> f = fields_of(record);
  size_t at = 0;
  bool ok = true;
  auto next = [&]() -> const std::string& {
    static const std::string kNone;
    if (at < f.size()) return f[at++];
    ok = false;
    return kNone;
  };
  // A count, or a number of things to follow that the record can hold.
  auto number = [&]() {
    const std::string& v = next();
    size_t n = 0;
    const auto r = std::from_chars(v.data(), v.data() + v.size(), n);
    if (v.empty() || r.ec != std::errc() || r.ptr != v.data() + v.size() || n > (size_t{1} << 40)) ok = false;
    return n;
  };
  auto fits = [&](size_t count, size_t each) { return ok && count <= (f.size() - at) / each; };
  ReportSummary s;
  if (next() != "1") return false;
  s.pictures = number();
  s.out_of_range = static_cast<int>(number());
  s.last_file = next();
  for (size_t n = number(); fits(n, 2) && n > 0; --n) {
    std::string key = next();
    s.last.texts.emplace_back(std::move(key), next());
  }
  for (size_t n = number(); fits(n, 1) && n > 0; --n) s.modes.insert(next());
  for (size_t n = number(); fits(n, 3) && n > 0; --n) {
    ReportSummary::Run run;
    run.date = next();
    run.command = next();
    run.pictures = static_cast<int>(number());
    s.runs.push_back(std::move(run));
  }
  for (size_t n = number(); fits(n, 3) && n > 0; --n) {
    ReportSummary::Failing failing;
    failing.mode = next();
    failing.line = next();
    for (size_t c = number(); fits(c, 1) && c > 0; --c) failing.cards.push_back(number());
    s.failing.push_back(std::move(failing));
  }
  if (!ok || at != f.size()) return false;
  *out = std::move(s);
  return true;
}

bool read_report_end(const std::string& html, const fs::path& dir, ReportSummary* summary, size_t* cards_end) {
  if (!html.starts_with(report_page_start(dir))) return false;  // another folder's, or another version's page
  const size_t at = html.rfind(kEndOfCards);
  if (at == std::string::npos) return false;
  const size_t value = at + std::strlen(kEndOfCards), quote = html.find('"', value);
  std::string record;
  ReportSummary s;
  if (quote == std::string::npos || !unescape_html(std::string_view(html).substr(value, quote - value), &record) ||
      !parse_summary_record(record, &s))
    return false;
  // Whole, and written from this summary.
  if (html.compare(at, std::string::npos, report_page_end(s)) != 0) return false;
  *summary = std::move(s);
  *cards_end = at;
  return true;
}

void ReportSummary::add(const ReportPicture& p) {
  const size_t index = pictures++;
  const std::string& mode = p.text("Mode");
  if (!mode.empty()) modes.insert(mode);
  const std::string& date = p.text("Date");
  const std::string& command = p.text("Command line");
  if (!runs.empty() && runs.back().date == date && runs.back().command == command)
    ++runs.back().pictures;
  else
    runs.push_back({date, command, 1});
  last = ReportPicture{};
  last_file = p.file;
  for (const char* key : {"Controller", "Monitor", "Monitor Type", "Refresh", "Monitor ranges"})
    if (const std::string& v = p.text(key); !v.empty()) last.texts.emplace_back(key, v);
  const std::string& monitor_chunk = p.text("Monitor");
  if (is_in_range(monitor_chunk)) return;
  ++out_of_range;
  // One line a mode, in the order first seen; the later cards of the same
  // mode are linked after the first.
  auto same = std::find_if(failing.begin(), failing.end(), [&](const Failing& f) { return f.mode == mode; });
  if (same != failing.end()) {
    same->cards.push_back(index);
    return;
  }
  const Timing timing = timing_of(p.text("Timing"));
  const auto [monitor, verdict] = split_verdict(monitor_chunk);
  const std::string why = why_out(monitor, timing);
  failing.push_back({mode,
                     {index},
                     "<li><a href=\"#" + card_id(index) + "\">Mode " +
                         escape_html(mode.empty() ? "not recorded" : mode) + "</a>" +
                         (timing.known ? " " + escape_html(timing.resolution) : "") + ": " +
                         escape_html(why.empty() ? verdict : why)});
}

std::string report_page_end(const ReportSummary& summary) {
  return "</ol>\n</main>\n" + page_header(summary) + "</body>\n</html>\n";
}

const char* const kEndOfCards = "</ol>\n</main>\n<header data-summary=\"";

std::string report_page_end(const std::vector<ReportPicture>& pictures) {
  ReportSummary summary;
  for (const ReportPicture& p : pictures) summary.add(p);
  return report_page_end(summary);
}

std::string report_html(const fs::path& dir, const std::vector<ReportPicture>& pictures) {
  std::string h = report_page_start(dir);
  for (size_t i = 0; i < pictures.size(); ++i) h += report_card(pictures[i], i);
  return h + report_page_end(pictures);
}

}  // namespace host
