// The HTML of the report page: a header of facts about the machine and its
// runs, then a card per picture.
#include <algorithm>
#include <set>

#include "host/core/byte_escape.h"
#include "host/outputs/report.h"

namespace host {

namespace fs = std::filesystem;

namespace {

// The colours of each mode the program shows, the controller's own numbers
// of the VESA modes included.
struct ModeColours {
  uint16_t mode;
  const char* colours;
};
constexpr ModeColours kModeColours[] = {
    {0x00, "16 colours, text"}, {0x01, "16 colours, text"}, {0x02, "16 colours, text"},
    {0x03, "16 colours, text"}, {0x04, "4 colours"},        {0x05, "4 colours"},
    {0x06, "2 colours"},        {0x07, "mono text"},        {0x0D, "16 colours"},
    {0x0E, "16 colours"},       {0x0F, "mono"},             {0x10, "16 colours"},
    {0x11, "2 colours"},        {0x12, "16 colours"},       {0x13, "256 colours"},
    {0x50, "16 colours, text"}, {0x51, "16 colours, text"}, {0x52, "16 colours, text"},
    {0x101, "256 colours"},     {0x54, "256 colours"},      {0x102, "16 colours"},
    {0x56, "16 colours"},       {0x103, "256 colours"},     {0x57, "256 colours"},
    {0x104, "16 colours"},      {0x59, "16 colours"},       {0x105, "256 colours"},
    {0x5A, "256 colours"},      {0x106, "16 colours"},      {0x5B, "16 colours"},
    {0x107, "256 colours"},     {0x5E, "256 colours"},      {0x110, "32K colours"},
    {0x70, "32K colours"},      {0x111, "64K colours"},     {0x71, "64K colours"},
    {0x112, "16.8M colours"},   {0x72, "16.8M colours"},    {0x113, "32K colours"},
    {0x73, "32K colours"},      {0x114, "64K colours"},     {0x74, "64K colours"},
    {0x115, "16.8M colours"},   {0x75, "16.8M colours"},    {0x116, "32K colours"},
    {0x76, "32K colours"},      {0x117, "64K colours"},     {0x77, "64K colours"},
};

const char* colours_of(const std::string& mode_text) {
  if (mode_text.size() < 2 || mode_text.back() != 'h') return nullptr;
  unsigned value = 0;
  for (size_t i = 0; i + 1 < mode_text.size(); ++i) {
    const char c = mode_text[i];
    int d = c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
    if (d < 0 || value > 0xFFF) return nullptr;
    value = value * 16 + static_cast<unsigned>(d);
  }
  for (const ModeColours& m : kModeColours)
    if (m.mode == value) return m.colours;
  return nullptr;
}

// The characters that stand for markup, and the entities that show them.
struct Entity {
  char c;
  const char* text;
};
constexpr Entity entities[] = {{'&', "&amp;"}, {'<', "&lt;"}, {'>', "&gt;"}, {'"', "&quot;"}, {'\'', "&#39;"}};

std::string escape_html(std::string_view s) {
  std::string out;
  for (char c : s) {
    const Entity* e = std::find_if(std::begin(entities), std::end(entities), [c](const Entity& e) { return e.c == c; });
    if (e != std::end(entities))
      out += e->text;
    else
      out += c;
  }
  return out;
}

bool is_url_safe(unsigned char u) {
  return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '.' || u == '_' ||
         u == '-';
}

// A file name as a relative URL: every byte but letters, digits and "._-"
// percent-encoded, so "#", "?" or "%" in a name still name the file.
std::string url_of_file(std::string_view name) { return escape_bytes(name, is_url_safe, "%"); }

bool is_in_range(const std::string& monitor_chunk) {
  return monitor_chunk.ends_with(": in range");
}

// "VGA: Out of range ..." -> "VGA", "Out of range ...".
std::pair<std::string, std::string> split_verdict(const std::string& monitor_chunk) {
  const size_t colon = monitor_chunk.rfind(": ");  // a monitor's name may hold one; the verdict never does
  if (colon == std::string::npos) return {"", monitor_chunk};
  return {monitor_chunk.substr(0, colon), monitor_chunk.substr(colon + 2)};
}

const char* const kPageStyle = R"(
:root { color-scheme: light; font-family: system-ui, sans-serif; line-height: 1.4; }
body { margin: 0 auto; padding: 1rem; max-width: 80rem; color: #111; background: #fff; }
h1 { font-size: 1.5rem; margin: 0 0 .75rem; }
dl.facts { display: grid; grid-template-columns: max-content 1fr; gap: .25rem 1rem; margin: 0 0 1rem; }
dl.facts dt { font-weight: 600; }
dl.facts dd { margin: 0; overflow-wrap: anywhere; }
dl.facts ul { margin: 0; padding-left: 1.1rem; }
code { font-family: ui-monospace, monospace; font-size: .95em; }
ol.cards { list-style: none; margin: 0; padding: 0; display: grid;
           grid-template-columns: repeat(auto-fill, minmax(15rem, 1fr)); gap: 1rem; }
.card { border: 1px solid #bbb; border-radius: .4rem; padding: .5rem; background: #fafafa;
        break-inside: avoid; page-break-inside: avoid; }
.card.out { border: 3px solid #c00; background: #fff0f0; }
.card img { display: block; width: 100%; height: auto; aspect-ratio: 4 / 3; object-fit: fill;
            image-rendering: pixelated; background: #000; }
.card h2 { font-size: 1.05rem; margin: .4rem 0 .2rem; }
.card p { margin: .1rem 0; font-size: .9rem; }
.verdict { font-weight: 600; color: #060; }
.out .verdict { color: #b00; }
.counts .out-count { color: #b00; font-weight: 600; }
@media (max-width: 30rem) {
  dl.facts { grid-template-columns: 1fr; }
  dl.facts dd { margin-bottom: .3rem; }
}
@media print {
  body { max-width: none; padding: 0; font-size: 10pt; }
  ol.cards { grid-template-columns: repeat(3, 1fr); gap: .4rem; }
  .card { background: none; }
  .card.out { background: none; }
  a { color: inherit; text-decoration: none; }
}
)";

// "56.82 kHz, 70.23 Hz, 80.000 MHz" -> "80.000 MHz pixel clock, H 56.82 kHz,
// V 70.23 Hz"; anything else as it is.
std::string rates_in_words(const std::string& rates) {
  const size_t a = rates.find(", ");
  const size_t b = a == std::string::npos ? a : rates.find(", ", a + 2);
  if (b == std::string::npos) return rates;
  return rates.substr(b + 2) + " pixel clock, H " + rates.substr(0, a) + ", V " +
         rates.substr(a + 2, b - a - 2);
}

// The pictures in a row that one run took: the same date and command line.
struct Run {
  std::string date, command;
  int pictures = 0;
};

std::vector<Run> runs_of(const std::vector<ReportPicture>& pictures) {
  std::vector<Run> runs;
  for (const ReportPicture& p : pictures) {
    Run r{p.text("Date"), p.text("Command line"), 1};
    if (!runs.empty() && runs.back().date == r.date && runs.back().command == r.command)
      ++runs.back().pictures;
    else
      runs.push_back(r);
  }
  return runs;
}

// Up to the opening of the body: the title names the snapshot folder.
std::string page_head(const fs::path& dir) {
  std::string h;
  h += "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n";
  h += "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n";
  const std::string folder = dir.filename().empty() ? dir.parent_path().filename().string()
                                                    : dir.filename().string();
  h += "<title>Q5820 test report: " + escape_html(folder) + "</title>\n";
  h += "<style>" + std::string(kPageStyle) + "</style>\n</head>\n<body>\n";
  return h;
}

// The "Run" or "Runs" fact: a list of the runs, or that there are none yet.
std::string runs_fact(const std::vector<Run>& runs) {
  std::string h = std::string("<dt>") + (runs.size() > 1 ? "Runs" : "Run") + "</dt><dd>";
  if (runs.empty()) {
    h += "no pictures yet";
  } else {
    h += "<ul>\n";
    for (const Run& r : runs) {
      h += "<li>" + escape_html(r.date.empty() ? "date not recorded" : r.date) + ": <code>" +
           escape_html(r.command.empty() ? "command line not recorded" : r.command) + "</code> (" +
           std::to_string(r.pictures) + (r.pictures == 1 ? " picture" : " pictures") + ")</li>\n";
    }
    h += "</ul>";
  }
  return h + "</dd>\n";
}

// How many pictures, how many modes among them, how many out of range.
std::string counts_fact(const std::vector<ReportPicture>& pictures) {
  std::set<std::string> modes;
  int out_of_range = 0;
  for (const ReportPicture& p : pictures) {
    if (!p.text("Mode").empty()) modes.insert(p.text("Mode"));
    if (!is_in_range(p.text("Monitor"))) ++out_of_range;
  }
  return "<dt>Counts</dt><dd class=\"counts\">" + std::to_string(pictures.size()) +
         (pictures.size() == 1 ? " picture, " : " pictures, ") + std::to_string(modes.size()) +
         (modes.size() == 1 ? " mode" : " modes") + " tested, <span" +
         (out_of_range ? " class=\"out-count\"" : "") + ">" + std::to_string(out_of_range) +
         " out of range</span></dd>\n";
}

// The header: the machine as the last picture found it, and every run.
std::string page_header(const std::vector<ReportPicture>& pictures) {
  const ReportPicture* last = pictures.empty() ? nullptr : &pictures.back();
  auto fact = [&](std::string_view key) {
    std::string v = last ? last->text(key) : std::string();
    return v.empty() ? std::string("not recorded") : v;
  };
  std::string monitor = last ? split_verdict(last->text("Monitor")).first : std::string();
  if (monitor.empty()) monitor = "not recorded";
  std::string h = "<header>\n<h1>Q5820 test report</h1>\n<dl class=\"facts\">\n";
  h += "<dt>Controller</dt><dd>Q5820, " + escape_html(fact("Controller")) + "</dd>\n";
  h += "<dt>Monitor on the cable</dt><dd>" + escape_html(monitor) + "</dd>\n";
  h += "<dt>Monitor Type</dt><dd>" + escape_html(fact("Monitor Type")) + "</dd>\n";
  h += "<dt>Refresh</dt><dd>" + escape_html(fact("Refresh")) + "</dd>\n";
  h += runs_fact(runs_of(pictures));
  h += counts_fact(pictures);
  return h + "</dl>\n</header>\n";
}

// The card of one picture: the picture, linked to its file, over its mode,
// resolution and colours, timing, the monitor's verdict and the hold.
std::string picture_card(const ReportPicture& p) {
  const std::string mode = p.text("Mode");
  const std::string timing = p.text("Timing");
  const std::string monitor_chunk = p.text("Monitor");
  const bool in_range = is_in_range(monitor_chunk);
  const std::string verdict = split_verdict(monitor_chunk).second;
  const std::string hold = p.text("Hold");
  // "1024x768, 56.82 kHz, 70.23 Hz, 80.000 MHz": the resolution first.
  std::string resolution = timing.substr(0, timing.find(", "));
  std::string rates = timing.find(", ") == std::string::npos ? "" : timing.substr(timing.find(", ") + 2);
  if (resolution.empty()) resolution = std::to_string(p.width) + "x" + std::to_string(p.height);
  const char* colours = colours_of(mode);
  const std::string alt = "Mode " + (mode.empty() ? std::string("?") : mode) + ", " + resolution;
  std::string h = std::string("<li class=\"card") + (in_range ? "" : " out") + "\">\n";
  h += "<a href=\"" + url_of_file(p.file) + "\"><img src=\"" + url_of_file(p.file) + "\" alt=\"" +
       escape_html(alt) + "\" width=\"" + std::to_string(p.width) + "\" height=\"" +
       std::to_string(p.height) + "\"></a>\n";
  h += "<h2>Mode " + escape_html(mode.empty() ? "not recorded" : mode) + "</h2>\n";
  h += "<p>" + escape_html(resolution) + (colours ? ", " + std::string(colours) : "") + "</p>\n";
  h += "<p>" + escape_html(rates.empty() ? "timing not recorded" : rates_in_words(rates)) + "</p>\n";
  h += "<p class=\"verdict\">" +
       escape_html(monitor_chunk.empty() ? "verdict not recorded" : in_range ? "In range" : verdict) +
       "</p>\n";
  h += "<p>Held: " + escape_html(hold.empty() ? "not recorded" : hold == "key" ? "until a key" : hold) +
       "</p>\n";
  return h + "<p><small>" + escape_html(p.file) + "</small></p>\n</li>\n";
}

}  // namespace

std::string report_html(const fs::path& dir, const std::vector<ReportPicture>& pictures) {
  std::string h = page_head(dir) + page_header(pictures);
  h += "<main>\n<ol class=\"cards\">\n";
  for (const ReportPicture& p : pictures) h += picture_card(p);
  h += "</ol>\n</main>\n</body>\n</html>\n";
  return h;
}

}  // namespace host
