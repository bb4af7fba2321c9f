// The report page of a snapshot folder, as a browser and a technician see it.
#include "host/outputs/report.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <unistd.h>
#include <csignal>
#include <cstdio>

#include <regex>

#include "host/outputs/png.h"
#include "host/outputs/snapshots.h"
#include "host/testing/test_png.h"
#include "host/testing/test_run.h"

namespace host {
namespace {

namespace fs = std::filesystem;
using namespace testing;

int count_of(const std::string& text, const std::string& what) {
  int n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
  return n;
}

int pngs_in(const fs::path& dir) { return static_cast<int>(numbered_pictures(dir).size()); }

// Parses the page with html5lib in strict mode: any parse error of the
// HTML5 grammar fails. Returns the parser's complaint, empty when valid.
std::string html5_errors(const TempDir& t, const fs::path& page) {
  const fs::path log = t / "html5.txt";
  const std::string cmd =
      "/usr/bin/python3 -c 'import html5lib,sys; html5lib.HTMLParser(strict=True).parse(open(sys.argv[1],\"rb\"))' " +
      shell_quote(page.string()) + " >" + shell_quote(log.string()) + " 2>&1";
  return std::system(cmd.c_str()) == 0 ? std::string() : read_file(log) + "(html5lib)";
}

std::string chromium_command(const TempDir& t, const std::string& profile) {
  std::string cmd =
      "timeout 120 chromium --headless --disable-gpu --disable-quic --no-first-run "
      "--disable-background-networking --disable-component-update --disable-sync "
      "--user-data-dir=" +
      shell_quote((t / profile).string()) +
      // The page is the test's own file. Chromium's sandbox
      // refuses root, and needs user namespaces that a
      // container or a chroot may deny any user.
      " --no-sandbox";
  return cmd;
}

// Loads the page inside a frame of a checking page, `width` pixels wide,
// and reports what the browser made of it: "cards=N images=N broken=N
// row=N header_first=B summary=N linked=N target=B details=N unfolded=B
// dumps=N". row: the cards beside the first; linked: the summary's links
// that lead to a card out of range; target: following the first of them
// makes its card the page's target; details: the cards whose details show;
// unfolded: the first card's details show after a tap on its "Details".
std::string browser_view(const TempDir& t, const fs::path& page, int width = 1200) {
  write_file(
      t / "check.html",
      "<!DOCTYPE html><html><head><title>check</title></head><body>"
      "<iframe id=\"f\" src=\"" +
          fs::relative(page, t.path()).string() + "\" style=\"width:" + std::to_string(width) +
          "px;height:900px;border:0\"></iframe>"
          "<script>window.addEventListener('load', function () {"
          "  var f = document.getElementById('f'), d = f.contentDocument, w = f.contentWindow;"
          "  var out = document.createElement('pre');"
          "  if (!d) { out.textContent = 'RES' + 'ULT no access'; document.body.appendChild(out); return; }"
          "  var imgs = Array.prototype.slice.call(d.images);"
          "  var broken = imgs.filter(function (i) { return !(i.complete && i.naturalWidth > 0); }).length;"
          "  var cards = Array.prototype.slice.call(d.querySelectorAll('li.card'));"
          "  var top0 = cards.length ? cards[0].getBoundingClientRect().top : 0;"
          "  var row = cards.filter(function (c) { return Math.abs(c.getBoundingClientRect().top - top0) < 1; "
          "}).length;"
          "  var header = d.querySelector('header');"
          "  var first = !!header && header.getBoundingClientRect().top < top0;"
          "  var links = Array.prototype.slice.call(d.querySelectorAll('section.failing a'));"
          "  var linked = links.filter(function (a) { var h = a.getAttribute('href');"
          "    var c = h.charAt(0) == '#' ? d.getElementById(h.slice(1)) : null;"
          "    return !!c && c.matches('li.card.out'); }).length;"
          "  var target = false;"
          "  if (links.length) { links[0].click();"
          "    var tg = d.querySelector(':target'); target = !!tg && '#' + tg.id == links[0].getAttribute('href'); }"
          "  var shown = Array.prototype.slice.call(d.querySelectorAll('li.card .more')).filter(function (m) {"
          "    return w.getComputedStyle(m).display != 'none'; }).length;"
          "  var unfolded = false, label = d.querySelector('li.card label.fold-label');"
          "  if (label) { label.click();"
          "    unfolded = w.getComputedStyle(d.querySelector('li.card .more')).display != 'none'; }"
          "  out.textContent = 'RES' + 'ULT cards=' + cards.length + ' images=' + imgs.length + ' broken=' + broken +"
          "      ' row=' + row + ' header_first=' + first + ' summary=' + links.length + ' linked=' + linked +"
          "      ' target=' + target + ' details=' + shown + ' unfolded=' + unfolded +"
          "      ' dumps=' + d.querySelectorAll('li.card a.text-dump').length;"
          "  document.body.appendChild(out); });</script></body></html>");
  const fs::path dom = t / "dom.txt";
  const std::string cmd =
      chromium_command(t, "profile-check") + " --allow-file-access-from-files --virtual-time-budget=20000 --dump-dom " +
      shell_quote("file://" + (t / "check.html").string()) + " >" + shell_quote(dom.string()) + " 2>/dev/null";
  if (std::system(cmd.c_str()) != 0) return "chromium failed";
  std::smatch m;
  const std::string text = read_file(dom);
  static const std::regex kResult("RESULT (cards=[^<\n]*|no access)");
  return std::regex_search(text, m, kResult) ? m[1].str() : "no result in: " + text.substr(0, 300);
}

// The value of `name` in a browser_view answer ("row" of "... row=4 ...").
std::string field(const std::string& view, const std::string& name) {
  const size_t at =
      view.find(" " + name + "=") == std::string::npos ? view.find(name + "=") : view.find(" " + name + "=") + 1;
  if (at == std::string::npos) return "";
  const size_t start = at + name.size() + 1;
  return view.substr(start, view.find(' ', start) - start);
}

// `what`: "--window-size=W,H --screenshot=" or "--print-to-pdf=".
void keep_artifact(const TempDir& t, const fs::path& page, const std::string& what, const fs::path& file) {
  fs::create_directories(file.parent_path());
  const std::string cmd = chromium_command(t, "profile-" + file.filename().string()) + " " + what +
                          shell_quote(file.string()) + " " + shell_quote("file://" + page.string()) +
                          " >/dev/null 2>&1";
  ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
  EXPECT_GT(fs::file_size(file), 1000u);
}

// A run of autotest on a monitor that takes only part of it: every picture
// gets its card in order, the out-of-range ones marked and listed first, each
// leading to its card; and the page is the one `vtu-pc report` builds again
// from the files.
TEST(ReportPage, AutotestOnANarrowMonitorInABrowser) {
  TempDir t;
  ASSERT_EQ(run(t, "vtu-pc", machine_arg(t) + " set monitor=VGA").status, 0);
  const Result r = run(t, "vtu", machine_arg(t) + " --clock=virtual --snapshots=shots M5 autotest 1");
  ASSERT_EQ(r.status, 0) << r.err;
  const fs::path page = t / "shots" / "index.html";
  const std::string html = read_file(page);
  const int pictures = pngs_in(t / "shots");
  ASSERT_GT(pictures, 20);

  // The header: the machine, the monitor with its ranges, the Monitor Type in
  // words, the run, the counts.
  EXPECT_NE(html.find("<dt>Controller</dt><dd>Q5820, id C0h, 2048 KB</dd>"), std::string::npos);
  EXPECT_NE(html.find("<dt>Monitor on the cable</dt><dd>VGA (H 30.5-32.5 kHz, V 50-72 Hz, no interlace)</dd>"),
            std::string::npos);
  EXPECT_NE(html.find("<dt>Monitor Type</dt><dd>5 VESA (GC 12h = 53h)</dd>"), std::string::npos)
      << html.substr(0, 3000);
  EXPECT_NE(html.find("GC 13h = 02h: 640x480 60 Hz, 800x600 56 Hz, 1024x768 72 Hz, 1280x1024 85 Hz interlaced"),
            std::string::npos);
  EXPECT_NE(
      html.find("<code>vtu --machine=" + (t / "m").string() +
                " --clock=virtual --snapshots=shots M5 autotest 1</code> (" + std::to_string(pictures) + " pictures)"),
      std::string::npos);
  int out_of_range = 0, text_dumps = 0;
  std::vector<std::string> out_cards;  // "c22" of each card out of range
  int n = 0;
  for (const fs::path& f : numbered_pictures(t / "shots")) {
    ++n;
    const auto d = testing::decode(read_file(f));
    if (d.texts.at("Monitor").find("Out of range") != std::string::npos) {
      ++out_of_range;
      out_cards.push_back("c" + std::to_string(n));
    }
    EXPECT_EQ(d.texts.at("Hold"), "1 s") << f;
    EXPECT_EQ(d.texts.at("Monitor ranges"), "H 30.5-32.5 kHz, V 50-72 Hz, no interlace") << f;
    fs::path dump = f;
    if (fs::exists(dump.replace_extension(".txt"))) {
      ++text_dumps;
      EXPECT_NE(html.find("<a class=\"text-dump\" href=\"" + dump.filename().string() + "\">Text dump</a>"),
                std::string::npos)
          << dump;
    }
  }
  ASSERT_GT(out_of_range, 0);
  ASSERT_GT(text_dumps, 0);
  EXPECT_NE(html.find(std::to_string(pictures) + " pictures, " + std::to_string(pictures) + " modes tested, "),
            std::string::npos);
  EXPECT_NE(html.find(">" + std::to_string(out_of_range) + " out of range</span>"), std::string::npos);

  // The summary of what failed, each line leading to its card, with why.
  EXPECT_NE(html.find("<section class=\"failing\">\n<h2>" + std::to_string(out_of_range) + " of " +
                      std::to_string(pictures) + " pictures out of range</h2>"),
            std::string::npos);
  for (const std::string& id : out_cards) {
    EXPECT_NE(html.find("<li><a href=\"#" + id + "\">Mode "), std::string::npos) << id;
    EXPECT_NE(html.find("<li class=\"card out\" id=\"" + id + "\">"), std::string::npos) << id;
  }
  EXPECT_NE(html.find("<li><a href=\"#c23\">Mode 105h</a> 1024x768: H 56.8 kHz outside 30.5-32.5 kHz</li>"),
            std::string::npos);

  // The cards in number order, out-of-range ones standing out; each with the
  // refresh its Monitor Type programmed beside the one measured.
  EXPECT_EQ(count_of(html, "<li class=\"card"), pictures);
  EXPECT_EQ(count_of(html, "<li class=\"card out\""), out_of_range);
  EXPECT_LT(html.find("0001-mode-00h.png"), html.find("0002-mode-01h.png"));
  EXPECT_NE(
      html.find("<a href=\"0019-mode-101h.png\"><img src=\"0019-mode-101h.png\" alt=\"Mode 101h, "
                "640x480\" width=\"640\" height=\"480\"></a>\n<h2>Mode 101h</h2>\n<p class=\"verdict\">In range</p>"),
      std::string::npos);
  EXPECT_NE(
      html.find("<p>640x480, 256 colours</p>\n<p class=\"refresh\">Refresh: programmed 60 Hz, measured 59.94 Hz</p>"),
      std::string::npos);
  // Each card's colours are those the BIOS sets its mode with.
  // clang-format off
  const std::pair<const char*, const char*> colours[] = {
      {"03h", "16 colours, text"}, {"04h", "4 colours"},   {"06h", "2 colours"},     {"07h", "mono text"},
      {"0Fh", "mono"},             {"11h", "2 colours"},   {"13h", "256 colours"},   {"50h", "16 colours, text"},
      {"102h", "16 colours"},      {"110h", "32K colours"}, {"111h", "64K colours"}, {"112h", "16.8M colours"},
  };
  // clang-format on
  for (const auto& [mode, expected] : colours) {
    const size_t card = html.find(std::string("<h2>Mode ") + mode + "</h2>");
    ASSERT_NE(card, std::string::npos) << mode;
    const std::string details = "<div class=\"more\">\n<p>";
    const size_t line = html.find(details, card) + details.size();
    const std::string shown = html.substr(line, html.find("</p>", line) - line);
    EXPECT_EQ(shown.substr(shown.find(", ") + 2), expected) << mode << ": " << shown;
  }
  EXPECT_NE(html.find("<p class=\"refresh\">Refresh: programmed 72 Hz, measured 70.23 Hz</p>"), std::string::npos);
  EXPECT_NE(html.find("<p class=\"refresh\">Refresh: programmed 56 Hz, measured 55.98 Hz</p>"), std::string::npos);
  EXPECT_NE(html.find("<p class=\"refresh\">Refresh: measured 70.09 Hz (the mode&#39;s own timing)</p>"),
            std::string::npos);
  EXPECT_NE(html.find("<p>Held: 1 s</p>"), std::string::npos);
  EXPECT_EQ(html.find("<script"), std::string::npos);
  EXPECT_EQ(html.find("http"), std::string::npos);

  // In a browser: at a desk's width the summary comes first with every link
  // leading to its card and the cards in rows with their details; at a
  // phone's, two cards to a row with the details folded until tapped.
  EXPECT_EQ(html5_errors(t, page), "");
  const std::string all = std::to_string(pictures);
  const std::string failing = std::to_string(out_of_range);
  const std::string desk = browser_view(t, page, 1200);
  EXPECT_EQ(field(desk, "cards") + " " + field(desk, "images") + " " + field(desk, "broken"), all + " " + all + " 0")
      << desk;
  EXPECT_GE(std::atoi(field(desk, "row").c_str()), 3) << desk;
  EXPECT_EQ(field(desk, "header_first"), "true") << desk;
  EXPECT_EQ(field(desk, "summary") + " " + field(desk, "linked"), failing + " " + failing) << desk;
  EXPECT_EQ(field(desk, "target"), "true") << desk;
  EXPECT_EQ(field(desk, "details"), all) << desk;
  EXPECT_EQ(field(desk, "dumps"), std::to_string(text_dumps)) << desk;
  const std::string phone = browser_view(t, page, 390);
  EXPECT_EQ(field(phone, "row"), "2") << phone;
  EXPECT_EQ(field(phone, "header_first"), "true") << phone;
  EXPECT_EQ(field(phone, "summary") + " " + field(phone, "linked"), failing + " " + failing) << phone;
  EXPECT_EQ(field(phone, "target"), "true") << phone;
  EXPECT_EQ(field(phone, "details"), "0") << phone;
  EXPECT_EQ(field(phone, "unfolded"), "true") << phone;
  // Kept for a look after the run: the page on a desk, on a phone and on paper.
  const fs::path artifacts = fs::path(VTU_BINARY_DIR) / "artifacts";
  keep_artifact(t, page, "--window-size=1200,1600 --screenshot=", artifacts / "report.png");
  keep_artifact(t, page, "--window-size=390,1600 --screenshot=", artifacts / "report-phone.png");
  keep_artifact(t, page, "--print-to-pdf=", artifacts / "report.pdf");

  fs::remove(page);
  const Result rebuilt = run(t, "vtu-pc", "report shots");
  ASSERT_EQ(rebuilt.status, 0) << rebuilt.err;
  EXPECT_EQ(read_file(page), html);
}

// The page a run writes as it goes: after every picture it is whole and is
// the page of the pictures so far, also when its header would shrink (then
// it is written whole) and when the folder held pictures before.
TEST(ReportPage, WholeAfterEveryPicture) {
  TempDir t;
  const fs::path dir = t / "shots";
  fs::create_directories(dir);
  // Each picture as a run leaves it: its file in place, then its card.
  auto picture = [&](int i, const std::string& refresh) {
    emu::Frame f;
    f.mode = i % 2 ? 0x12 : 0x105;
    f.text = false;
    f.width = 2, f.height = 1;
    f.indexed = true;
    f.index = {0, 1};
    f.palette = {{0, 0, 0}, {255, 255, 255}};
    f.rgb = {0, 0, 0, 255, 255, 255};
    f.monitor = "VGA";
    f.in_range = i % 3 != 0;
    f.timing = {25.175, 31.47, 59.94, false};
    char name[40];
    std::snprintf(name, sizeof name, "%04d-mode-%s.png", i, i % 2 ? "12h" : "105h");
    std::string error;
    EXPECT_TRUE(write_png_file(dir / name, f, &error,
                               {{"Hold", "1 s"},
                                {"Refresh", refresh},
                                {"Command line", "vtu M5 autotest 1"},
                                {"Date", "2026-12-20 10:01:15 UTC"}}))
        << error;
    ReportPicture p;
    EXPECT_TRUE(read_report_picture(dir / name, &p, &error)) << error;
    return p;
  };
  std::vector<ReportPicture> expected{picture(1, "GC 13h = 02h"), picture(2, "GC 13h = 02h")};
  ReportWriter writer;
  int status = 0;
  std::string error;
  ASSERT_TRUE(writer.open(dir, &status, &error)) << error;
  EXPECT_EQ(read_file(dir / "index.html"), report_html(dir, expected));
  for (int i = 3; i <= 8; ++i) {
    // The fifth's header is long, the sixth's short again: a page that
    // would shrink.
    expected.push_back(picture(i, i == 5 ? "GC 13h = 02h" + std::string(4000, '.') : "GC 13h = 02h"));
    if (i == 4) {
      write_file(dir / "0004-mode-105h.txt", "text");
      expected.back().text_file = "0004-mode-105h.txt";
    }
    const ReportPicture& p = expected.back();
    ASSERT_TRUE(writer.add(p.file, p.width, p.height, p.texts, &status, &error, p.text_file)) << error;
    const std::string html = read_file(dir / "index.html");
    EXPECT_EQ(html, report_html(dir, expected)) << "after picture " << i;
    EXPECT_EQ(count_of(html, "<li class=\"card"), i);
    EXPECT_EQ(html5_errors(t, dir / "index.html"), "") << "after picture " << i;
  }
  // The next run goes on from the page, whose summary tells of every
  // picture: their files are not read again (one changed behind its back
  // keeps its card, and the header does not see it).
  ReportPicture changed = picture(1, "GC 13h = 5Ah");
  ReportWriter next;
  ASSERT_TRUE(next.open(dir, &status, &error)) << error;
  expected.push_back(picture(9, "GC 13h = 02h"));
  ASSERT_TRUE(next.add(expected.back().file, 2, 1, expected.back().texts, &status, &error)) << error;
  EXPECT_EQ(read_file(dir / "index.html"), report_html(dir, expected));
  // A page with a card too few, or one that is not whole, is built again
  // from the files.
  expected[0] = changed;
  expected.push_back(picture(10, "GC 13h = 02h"));
  ReportWriter after_a_lost_card;
  ASSERT_TRUE(after_a_lost_card.open(dir, &status, &error)) << error;
  EXPECT_EQ(read_file(dir / "index.html"), report_html(dir, expected));
  write_file(dir / "index.html", report_html(dir, expected).substr(0, 5000));
  ReportWriter after_a_cut;
  ASSERT_TRUE(after_a_cut.open(dir, &status, &error)) << error;
  EXPECT_EQ(read_file(dir / "index.html"), report_html(dir, expected));
}

// What the header keeps of its summary reads back whole, whatever the
// pictures' chunks hold; a page that is not whole, or another folder's,
// gives none.
TEST(ReportPage, TheSummaryOnThePageReadsBack) {
  ReportPicture p;
  p.file = "0007-a\\b\nc&\"d'.png";
  p.texts = {{"Mode", "105h"},
             {"Monitor", "VGA: Out of range  H 56.8 kHz  V 70 Hz"},
             {"Timing", "1024x768, 56.82 kHz, 70.23 Hz, 80.000 MHz"},
             {"Refresh", "line\nend \\n <b>&amp;</b> \"q\" 'a'"},
             {"Date", "2026"}};
  ReportPicture q = p;
  q.texts[0].second = "12h";
  ReportSummary s;
  for (const ReportPicture& each : {p, q, p, p, q}) s.add(each);
  ReportSummary back;
  ASSERT_TRUE(parse_summary_record(summary_record(s), &back));
  EXPECT_EQ(summary_record(back), summary_record(s));
  EXPECT_EQ(back.pictures, 5u);
  EXPECT_EQ(back.out_of_range, 5);
  EXPECT_EQ(back.last_file, p.file);
  ASSERT_EQ(back.failing.size(), 2u);
  EXPECT_EQ(back.failing[0].cards, (std::vector<size_t>{0, 2, 3}));
  EXPECT_EQ(back.last.text("Refresh"), p.texts[3].second);
  const std::string html = report_html("shots", {p, q, p, p, q});
  size_t cards_end = 0;
  ASSERT_TRUE(read_report_end(html, "shots", &back, &cards_end));
  EXPECT_EQ(summary_record(back), summary_record(s));
  EXPECT_EQ(html.substr(cards_end), report_page_end(s));
  for (const std::string& broken : {html.substr(0, html.size() - 10), html.substr(0, cards_end), std::string("<html>")})
    EXPECT_FALSE(read_report_end(broken, "shots", &back, &cards_end));
  EXPECT_FALSE(read_report_end(html, "other", &back, &cards_end)) << "the title names the folder";
  for (const char* bad : {"", "2\n", "1\n5\n", "1\n5\n5\nf\n9\n", "1\n5\n5\nf\n0\n0\n0\n0\nx\n", "1\\x\n"})
    EXPECT_FALSE(parse_summary_record(bad, &back)) << bad;
}

// A folder from before the page existed, with names a URL must not take
// as they are, and one file that is no picture: a card each all the same.
TEST(ReportPage, OlderFolderWithOddNames) {
  TempDir t;
  fs::create_directories(t / "shots");
  ASSERT_EQ(run(t, "vtu-pc", machine_arg(t) + " reset").status, 0);
  ASSERT_EQ(run(t, "vtu-pc", machine_arg(t) + " screenshot shots/0001-mode-03h.png").status, 0);
  fs::copy_file(t / "shots" / "0001-mode-03h.png", t / "shots" / "0002-a&b <x>#1.png");
  write_file(t / "shots" / "0003-mode-12h.png", "not a picture");
  write_file(t / "shots" / "notes.png", "not numbered");
  const Result r = run(t, "vtu-pc", "report shots");
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string html = read_file(t / "shots" / "index.html");
  EXPECT_EQ(count_of(html, "<li class=\"card"), 3);
  EXPECT_NE(html.find("<img src=\"0002-a%26b%20%3Cx%3E%231.png\" alt=\"Mode 03h, 720x400\""), std::string::npos);
  EXPECT_NE(html.find("<small>0002-a&amp;b &lt;x&gt;#1.png</small>"), std::string::npos);
  EXPECT_NE(html.find("<p>Held: not recorded</p>"), std::string::npos);
  EXPECT_NE(html.find("<code>command line not recorded</code> (3 pictures)"), std::string::npos);
  EXPECT_EQ(html5_errors(t, t / "shots" / "index.html"), "");
  const std::string view = browser_view(t, t / "shots" / "index.html");
  EXPECT_EQ(field(view, "cards") + " " + field(view, "images") + " " + field(view, "broken"), "3 3 1") << view;
}

// A run ended by a signal leaves a page of every picture it took.
TEST(ReportPage, CompleteAfterASignal) {
  TempDir t;
  const std::string cmd = "cd " + shell_quote(t.path().string()) + " && exec " +
                          shell_quote(std::string(VTU_BINARY_DIR) + "/vtu") + " " + machine_arg(t) +
                          " --snapshots=shots M5 autotest 30 </dev/null >/dev/null 2>&1 & echo $!";
  std::FILE* p = ::popen(cmd.c_str(), "r");
  ASSERT_NE(p, nullptr);
  int pid = 0;
  ASSERT_EQ(std::fscanf(p, "%d", &pid), 1);
  ::pclose(p);
  // The first screen is held 30 s on the real clock: its picture and the
  // page come at once, and nothing else for a long while.
  std::string html;
  for (int i = 0; i < 600 && count_of(html, "<li class=\"card") < 1; ++i) {
    ::usleep(50 * 1000);
    html = read_file(t / "shots" / "index.html");
  }
  ASSERT_EQ(::kill(pid, SIGTERM), 0);
  for (int i = 0; i < 200 && ::kill(pid, 0) == 0; ++i) ::usleep(50 * 1000);
  html = read_file(t / "shots" / "index.html");
  EXPECT_EQ(count_of(html, "<li class=\"card"), 1);
  EXPECT_EQ(pngs_in(t / "shots"), 1);
  EXPECT_NE(html.find("<p>Held: 30 s</p>"), std::string::npos);
  EXPECT_EQ(html5_errors(t, t / "shots" / "index.html"), "");
}

// What cannot be done is said, with the agreed statuses.
TEST(ReportPage, Failures) {
  TempDir t;
  struct Case {
    std::string setup, command;
    int status;
    std::string message;
  };
  const Case cases[] = {
      {"", "vtu-pc report missing", 66, "vtu-pc: missing: not a snapshot folder\n"},
      {"mkdir -p shots/index.html", "vtu-pc report shots", 73,
       "vtu-pc: shots/index.html: cannot replace the report page"},
      {"mkdir -p shots2/index.html", "vtu " + machine_arg(t) + " --clock=virtual --snapshots=shots2 M5", 73,
       "vtu: shots2/index.html: cannot replace the report page"},
  };
  for (const Case& c : cases) {
    if (!c.setup.empty()) {
      ASSERT_EQ(std::system(("cd " + shell_quote(t.path().string()) + " && " + c.setup).c_str()), 0);
    }
    const std::string program = c.command.substr(0, c.command.find(' '));
    const Result r = run(t, program, c.command.substr(program.size() + 1));
    EXPECT_EQ(r.status, c.status) << c.command << "\n" << r.err;
    EXPECT_TRUE(r.err.starts_with(c.message)) << c.command << "\n" << r.err;
  }
}

TEST(ReportPage, ChunksAndWords) {
  EXPECT_EQ(command_line_text({"vtu", "--keys=ESC ENTER", "it's", "\x01\xE9"}),
            "vtu '--keys=ESC ENTER' 'it\\x27s' \\x01\\xE9");
  // A backslash is written as an escape too, so that every one starts an escape.
  EXPECT_EQ(command_line_text({"vtu", "--keys=C:\\K.TXT", "a\x7F"}), "vtu --keys=C:\\x5CK.TXT a\\x7F");
  EXPECT_EQ(monitor_type_words(0x73), "7 Advanced");
  EXPECT_EQ(refresh_words(0x5B), "640x480 72 Hz, 800x600 72 Hz, 1024x768 not defined (3), 1280x1024 60 Hz");
  // Chunks added to a picture read back in order after its own.
  emu::Frame f;
  f.mode = 0x13;
  f.text = false;
  f.width = 2;
  f.height = 1;
  f.indexed = true;
  f.index = {0, 1};
  f.palette = {{0, 0, 0}, {255, 255, 255}};
  std::string png = encode_png(f);
  ASSERT_TRUE(add_png_texts(&png, {{"Hold", "3 s"}, {"Command line", "vtu M5"}}));
  TempDir t;
  write_file(t / "a.png", png);
  ReportPicture p;
  std::string error;
  ASSERT_TRUE(read_report_picture(t / "a.png", &p, &error)) << error;
  ASSERT_EQ(p.texts.size(), 5u);
  EXPECT_EQ(p.texts[0].first, "Mode");
  EXPECT_EQ(p.texts[3], (std::pair<std::string, std::string>{"Hold", "3 s"}));
  EXPECT_EQ(p.texts[4], (std::pair<std::string, std::string>{"Command line", "vtu M5"}));
  EXPECT_EQ(p.width, 2);
  const auto d = testing::decode(png);  // libpng checks every CRC
  ASSERT_TRUE(d.ok);
  EXPECT_EQ(d.texts.at("Hold"), "3 s");
  std::string not_png = "GIF89a";
  EXPECT_FALSE(add_png_texts(&not_png, {{"Hold", "key"}}));
}

}  // namespace
}  // namespace host
