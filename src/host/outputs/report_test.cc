// The report page of a snapshot folder, as a browser and a technician see it.
#include "host/outputs/report.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <csignal>
#include <cstdio>
#include <unistd.h>

#include <regex>

#include "host/outputs/png.h"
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
  std::string cmd = "timeout 120 chromium --headless --disable-gpu --disable-quic --no-first-run "
                    "--disable-background-networking --disable-component-update --disable-sync "
                    "--user-data-dir=" + shell_quote((t / profile).string()) +
                    // The page is the test's own file. Chromium's sandbox
                    // refuses root, and needs user namespaces that a
                    // container or a chroot may deny any user.
                    " --no-sandbox";
  return cmd;
}

// Loads the page inside a frame of a checking page and reports what the
// browser made of it: "cards=N images=N broken=N".
std::string browser_view(const TempDir& t, const fs::path& page) {
  write_file(t / "check.html",
             "<!DOCTYPE html><html><head><title>check</title></head><body>"
             "<iframe id=\"f\" src=\"" + fs::relative(page, t.path()).string() + "\" style=\"width:1200px;height:900px\"></iframe>"
             "<script>window.addEventListener('load', function () {"
             "  var d = document.getElementById('f').contentDocument, out = document.createElement('pre');"
             "  if (!d) { out.textContent = 'RES' + 'ULT no access'; } else {"
             "    var imgs = Array.prototype.slice.call(d.images);"
             "    var broken = imgs.filter(function (i) { return !(i.complete && i.naturalWidth > 0); }).length;"
             "    out.textContent = 'RES' + 'ULT cards=' + d.querySelectorAll('li.card').length +"
             "        ' images=' + imgs.length + ' broken=' + broken; }"
             "  document.body.appendChild(out); });</script></body></html>");
  const fs::path dom = t / "dom.txt";
  const std::string cmd = chromium_command(t, "profile-check") +
                          " --allow-file-access-from-files --virtual-time-budget=20000 --dump-dom " +
                          shell_quote("file://" + (t / "check.html").string()) + " >" + shell_quote(dom.string()) +
                          " 2>/dev/null";
  if (std::system(cmd.c_str()) != 0) return "chromium failed";
  std::smatch m;
  const std::string text = read_file(dom);
  static const std::regex result("RESULT ([a-z]+=[0-9]+ images=[0-9]+ broken=[0-9]+|no access)");
  return std::regex_search(text, m, result) ? m[1].str() : "no result in: " + text.substr(0, 300);
}

// `what`: "--window-size=W,H --screenshot=" or "--print-to-pdf=".
void keep_artifact(const TempDir& t, const fs::path& page, const std::string& what, const fs::path& file) {
  fs::create_directories(file.parent_path());
  const std::string cmd = chromium_command(t, "profile-" + file.filename().string()) + " " + what +
                          shell_quote(file.string()) + " " + shell_quote("file://" + page.string()) + " >/dev/null 2>&1";
  ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
  EXPECT_GT(fs::file_size(file), 1000u);
}

// A run of autotest on a monitor that takes only part of it: every picture
// gets its card in order, the out-of-range ones marked, and the page is the
// one `vtu-pc report` builds again from the files.
TEST(ReportPage, AutotestOnANarrowMonitorInABrowser) {
  TempDir t;
  ASSERT_EQ(run(t, "vtu-pc", machine_arg(t) + " set monitor=VGA").status, 0);
  const Result r = run(t, "vtu", machine_arg(t) + " --clock=virtual --snapshots=shots M5 autotest 1");
  ASSERT_EQ(r.status, 0) << r.err;
  const fs::path page = t / "shots" / "index.html";
  const std::string html = read_file(page);
  const int pictures = pngs_in(t / "shots");
  ASSERT_GT(pictures, 20);

  // The header: the machine, the Monitor Type in words, the run, the counts.
  EXPECT_NE(html.find("<dt>Controller</dt><dd>Q5820, id C0h, 2048 KB</dd>"), std::string::npos);
  EXPECT_NE(html.find("<dt>Monitor on the cable</dt><dd>VGA</dd>"), std::string::npos);
  EXPECT_NE(html.find("<dt>Monitor Type</dt><dd>5 VESA (GC 12h = 53h)</dd>"), std::string::npos) << html.substr(0, 3000);
  EXPECT_NE(html.find("GC 13h = 02h: 640x480 60 Hz, 800x600 56 Hz, 1024x768 72 Hz, 1280x1024 85 Hz interlaced"),
            std::string::npos);
  EXPECT_NE(html.find("<code>vtu --machine=" + (t / "m").string() +
                      " --clock=virtual --snapshots=shots M5 autotest 1</code> (" + std::to_string(pictures) +
                      " pictures)"),
            std::string::npos);
  int out_of_range = 0;
  for (const fs::path& f : numbered_pictures(t / "shots")) {
    const auto d = testing::decode(read_file(f));
    if (d.texts.at("Monitor").find("Out of range") != std::string::npos) ++out_of_range;
    EXPECT_EQ(d.texts.at("Hold"), "1 s") << f;
  }
  ASSERT_GT(out_of_range, 0);
  EXPECT_NE(html.find(std::to_string(pictures) + " pictures, " + std::to_string(pictures) + " modes tested, "),
            std::string::npos);
  EXPECT_NE(html.find(">" + std::to_string(out_of_range) + " out of range</span>"), std::string::npos);

  // The cards in number order, out-of-range ones standing out.
  EXPECT_EQ(count_of(html, "<li class=\"card"), pictures);
  EXPECT_EQ(count_of(html, "<li class=\"card out\">"), out_of_range);
  EXPECT_LT(html.find("0001-mode-00h.png"), html.find("0002-mode-01h.png"));
  EXPECT_NE(html.find("<a href=\"0019-mode-101h.png\"><img src=\"0019-mode-101h.png\" alt=\"Mode 101h, "
                      "640x480\" width=\"640\" height=\"480\"></a>\n<h2>Mode 101h</h2>\n<p>640x480, 256 colours</p>"),
            std::string::npos);
  EXPECT_NE(html.find("<p>Held: 1 s</p>"), std::string::npos);
  EXPECT_EQ(html.find("<script"), std::string::npos);
  EXPECT_EQ(html.find("http"), std::string::npos);

  EXPECT_EQ(html5_errors(t, page), "");
  EXPECT_EQ(browser_view(t, page), "cards=" + std::to_string(pictures) + " images=" + std::to_string(pictures) +
                                       " broken=0");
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

// A folder from before the page existed, with names a URL must not take
// as they are, and one file that is no picture: a card each all the same.
TEST(ReportPage, OlderFolderWithOddNames) {
  TempDir t;
  fs::create_directories(t / "shots");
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
  EXPECT_EQ(browser_view(t, t / "shots" / "index.html"), "cards=3 images=3 broken=1");
}

// A run ended by a signal leaves a page of every picture it took.
TEST(ReportPage, CompleteAfterASignal) {
  TempDir t;
  const std::string cmd = "cd " + shell_quote(t.path().string()) + " && exec " + shell_quote(std::string(VTU_BINARY_DIR) + "/vtu") +
                          " " + machine_arg(t) + " --snapshots=shots M5 autotest 30 </dev/null >/dev/null 2>&1 & echo $!";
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
      {"mkdir -p shots/index.html", "vtu-pc report shots", 73, "vtu-pc: shots/index.html: cannot replace the report page"},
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
