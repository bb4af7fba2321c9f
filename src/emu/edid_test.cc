// The EDID reader on 32 real analog monitors (tests/edid/), held to the
// index of their ranges and to what edid-decode makes of the same bytes;
// the hex text forms; and every way an EDID can be bad.
#include "emu/edid.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "base/text.h"
#include "test_support/helpers.h"

namespace emu {
namespace {

// Holds parse_edid() to three yardsticks: an index of real monitors, the text edid-decode prints
// for the same files, and blocks built or altered in the tests. Real files are read from kEdids,
// parsed, and both sides are brought to the same strings before they are compared, so number
// formats and separators must agree to the character. The altered blocks start from a real EDID,
// get bytes overwritten, and then need their checksum set again as the last step, or the parser
// would refuse them before it reached the bytes under test. The tests share no changing state:
// each reads its files afresh.
const std::filesystem::path kEdids = std::filesystem::path(VTU_SOURCE_DIR) / "tests" / "edid";

std::string read_edid_file(const std::string& name) { return test_support::read_file(kEdids / name); }

// Only for data that must parse. The check is not fatal, so after a failure the caller goes on
// with an Edid of default values and its own checks may fail as well.
Edid parsed(const std::string& data) {
  Edid e;
  std::string error;
  EXPECT_TRUE(parse_edid(data, &e, &error)) << error;
  return e;
}

// Empty fields between separators are kept, but nothing follows a final separator: "a\t\tb" gives
// three parts, "a\tb\t" gives two. An index row whose last column was blank would thus come out
// one field short.
std::vector<std::string> split(const std::string& s, char sep) {
  std::vector<std::string> out;
  std::stringstream in(s);
  for (std::string part; std::getline(in, part, sep);) out.push_back(part);
  return out;
}

// One line of index.tsv, its columns in file order and kept as text. A "-" stands for none in the
// name, the ranges and the established timings.
struct IndexRow {
  std::string file, vendor, model, name, year, version, h_khz, v_hz, max_dotclock, established;
};

std::vector<IndexRow> index_rows() {
  std::vector<IndexRow> rows;
  std::vector<std::string> lines = split(read_edid_file("index.tsv"), '\n');
  for (std::size_t i = 1; i < lines.size(); ++i) {
    std::vector<std::string> f = split(lines[i], '\t');
    // A line without exactly ten fields is dropped in silence; the count of 32 rows in
    // ReadAsTheirIndexSays is what notices a lost one.
    if (f.size() != 10) continue;
    rows.push_back({f[0], f[1], f[2], f[3], f[4], f[5], f[6], f[7], f[8], f[9]});
  }
  return rows;
}

// Writes a list the way the index does: labels joined by commas without blanks, "-" for an empty
// list. The order of the timings therefore counts.
std::string labels(const std::vector<ListedTiming>& timings) {
  std::string s;
  for (const ListedTiming& t : timings) s += (s.empty() ? "" : ",") + t.label();
  return s.empty() ? "-" : s;
}

TEST(RealMonitors, ReadAsTheirIndexSays) {
  const std::vector<IndexRow> rows = index_rows();
  // Fatal, because an index that could not be read would leave the loop below with nothing to
  // check and the test would pass.
  ASSERT_EQ(rows.size(), 32u);
  for (const IndexRow& row : rows) {
    SCOPED_TRACE(row.file);
    const Edid e = parsed(read_edid_file(row.file));
    EXPECT_EQ(e.vendor, row.vendor);
    EXPECT_EQ(base::hex(e.product, 4), row.model);
    EXPECT_EQ(e.product_name.empty() ? "-" : e.product_name, row.name);
    // A monitor without a name descriptor goes by its vendor and product code, so the expected
    // name is put together from those two columns.
    EXPECT_EQ(e.name, row.name == "-" ? row.vendor + " " + row.model : row.name);
    EXPECT_EQ(std::to_string(e.version) + "." + std::to_string(e.revision), row.version);
    EXPECT_EQ(labels(e.established), row.established);
    // A "-" in the horizontal column means the monitor gives no range limits at all, so the
    // vertical and clock columns are not looked at.
    if (row.h_khz == "-") {
      EXPECT_FALSE(e.ranges);
      continue;
    }
    ASSERT_TRUE(e.ranges);
    const RangeLimits& r = *e.ranges;
    EXPECT_EQ(std::to_string(r.min_horizontal_khz) + "-" + std::to_string(r.max_horizontal_khz), row.h_khz);
    EXPECT_EQ(std::to_string(r.min_vertical_hz) + "-" + std::to_string(r.max_vertical_hz), row.v_hz);
    // 2550 in the index is byte 9 = FFh: no limit.
    EXPECT_EQ(r.max_pixel_clock_mhz == 0 ? 2550 : r.max_pixel_clock_mhz, std::stod(row.max_dotclock));
  }
}

// What edid-decode prints of an EDID, the parts these tests compare.
struct Decoded {
  std::string name;    // the FCh parts joined as the index joins them
  std::string ranges;  // "50-160 Hz V, 30-70 kHz H, max dotclock 110 MHz"
  // One line a timing: "640x480 59.940476 Hz 31.469 kHz 25.175000 MHz";
  // a standard timing it has no formula for: "1152x864 70.000 Hz".
  std::vector<std::string> established, standard, detailed;
};

// What edid-decode prints with these arguments.
std::string edid_decode(const std::vector<std::string>& args) {
  test_support::TempDir dir;
  std::vector<std::string> words = {"/usr/bin/edid-decode"};
  words.insert(words.end(), args.begin(), args.end());
  // The output goes to a file in the temporary directory and is read only after the process has
  // ended, so it is complete. The result of the wait is not looked at: a run that went wrong shows
  // up as text that does not match.
  const pid_t pid = test_support::spawn(words, {}, {(dir / "out").string()});
  if (pid < 0) return "";
  test_support::wait_for(pid);
  return test_support::read_file(dir / "out");
}

// A timing line of edid-decode ("    DMT 0x04:   640x480    59.940476 Hz
// 4:3     31.469 kHz     25.175000 MHz", "GTF:  1024x768 ...") as
// "640x480 59.940476 Hz 31.469 kHz 25.175000 MHz"; "" for another line.
std::string timing_line(const std::string& line) {
  // Groups: 1 the size with its "i" for interlaced, 2 the field rate, 3 the line rate, 4 the pixel
  // clock. The word before the colon may have a number or hex id after it, and the aspect ratio is
  // matched but dropped. Groups 3 and 4 are optional together, since some standard timings are
  // printed by size and rate only.
  static const std::regex kTiming(
      R"(^ *(?:[A-Za-z]+ *(?:0x[0-9a-f]+|[0-9]+)?) *: +(\d+x\d+i?) +([0-9.]+) Hz +\S+(?: +([0-9.]+) kHz +([0-9.]+) MHz)?)");
  std::smatch m;
  if (!std::regex_search(line, m, kTiming)) return "";
  std::string t = m[1].str() + " " + m[2].str() + " Hz";
  if (m[3].matched) t += " " + m[3].str() + " kHz " + m[4].str() + " MHz";
  return t;
}

// Goes through the output line by line. A heading indented by exactly two blanks picks the list
// that the deeper timing lines after it go to; names and ranges are taken wherever they appear.
Decoded decoded(const std::string& text) {
  Decoded d;
  static const std::regex kName(R"(Display Product Name: '(.*)'$)");
  static const std::regex kRanges(R"(Monitor ranges \(.*\): (\d.*)$)");
  // Points into d at the list being filled, null outside the three timing sections.
  std::vector<std::string>* section = nullptr;
  bool last_part_filled = false;
  for (const std::string& line : split(text, '\n')) {
    std::smatch m;
    if (line == "  Established Timings I & II:") {
      section = &d.established;
    } else if (line == "  Standard Timings:") {
      section = &d.standard;
    } else if (line == "  Detailed Timing Descriptors:") {
      section = &d.detailed;
    } else if (line.starts_with("  ") && !line.starts_with("   ")) {
      // Any other heading at this depth closes the section, so that timing lines under it are not
      // added to the list before.
      section = nullptr;
    } else if (std::regex_search(line, m, kName)) {
      const std::string part(base::trim(m[1].str()));
      if (!part.empty()) {
        // A part that filled its descriptor runs straight on into the next one, any shorter part
        // is followed by a blank: "ABCDEFGHIJKLM" and "NOP" make "ABCDEFGHIJKLMNOP", but "Sampo
        // Tech" and "PD-70FA16" stay two words.
        if (!d.name.empty() && !last_part_filled) d.name += " ";
        d.name += part;
        // Measured before trimming, as blanks take up room too. 13 is what an 18-byte descriptor
        // has left after its first 5 bytes.
        last_part_filled = m[1].length() == 13;
      }
    } else if (std::regex_search(line, m, kRanges)) {
      d.ranges = m[1];
    } else if (const std::string t = timing_line(line); section && line.starts_with("    ") && !t.empty()) {
      // A detailed timing of no width is a slip, not a timing.
      if (section != &d.detailed || !t.starts_with("0x")) section->push_back(t);
    }
  }
  return d;
}

// A timing of our own reading as timing_line() gives edid-decode's.
std::string line_of(const ListedTiming& t) {
  // The decimals are those edid-decode prints (six for Hz and MHz, three for kHz). The results are
  // compared as text, so changing a format here breaks the match.
  const MonitorTiming& s = t.signal;
  return std::to_string(t.width) + "x" + std::to_string(t.height) + (t.interlaced ? "i " : " ") +
         base::formatted("%.6f Hz ", s.vertical_hz) + base::formatted("%.3f kHz ", s.horizontal_khz) +
         base::formatted("%.6f MHz", s.pixel_clock_mhz);
}

std::vector<std::string> lines_of(const std::vector<ListedTiming>& timings) {
  std::vector<std::string> out;
  for (const ListedTiming& t : timings) out.push_back(line_of(t));
  return out;
}

TEST(RealMonitors, ReadAsEdidDecodeReadsThem) {
  VTU_SKIP_IN_BROWSER_BUILD("edid-decode runs as a second process");
  // Without the program every output would be empty; this stops with the reason instead of a
  // failure for each monitor.
  ASSERT_TRUE(std::filesystem::exists("/usr/bin/edid-decode")) << "edid-decode is missing: run tools/setup.sh";
  for (const IndexRow& row : index_rows()) {
    SCOPED_TRACE(row.file);
    const Edid e = parsed(read_edid_file(row.file));
    // "-s" leaves the hex dump out of the output. The hex text test below runs without it, because
    // there the dump is what gets parsed.
    const Decoded d = decoded(edid_decode({(kEdids / row.file).string(), "-s"}));
    // Also catches a change in edid-decode's layout that decoded() no longer follows. It asks at
    // least one established timing of every file in the index.
    ASSERT_FALSE(d.established.empty()) << "edid-decode printed nothing we could read";

    EXPECT_EQ(e.product_name, d.name);
    if (e.ranges) {
      const RangeLimits& r = *e.ranges;
      EXPECT_EQ(d.ranges,
                base::formatted("%.0f-%.0f Hz V, ", r.min_vertical_hz, r.max_vertical_hz) +
                    base::formatted("%.0f-%.0f kHz H, ", r.min_horizontal_khz, r.max_horizontal_khz) +
                    base::formatted("max dotclock %.0f MHz", r.max_pixel_clock_mhz ? r.max_pixel_clock_mhz : 2550));
    } else {
      EXPECT_EQ(d.ranges, "");
    }
    EXPECT_EQ(test_support::joined(lines_of(e.established)), test_support::joined(d.established));
    EXPECT_EQ(test_support::joined(lines_of(e.detailed)), test_support::joined(d.detailed));
    // In an EDID before 1.2 edid-decode gives a standard timing outside the
    // DMT list by size and rate only ("1152x864 70.000 Hz"); its GTF
    // calculator gives the timing.
    ASSERT_EQ(e.standard.size(), d.standard.size());
    // The fatal size check above makes each i valid in both lists.
    for (std::size_t i = 0; i < e.standard.size(); ++i) {
      const ListedTiming& t = e.standard[i];
      std::string theirs = d.standard[i];
      // The short form ends in "Hz". Its size and rate are checked first, then the full timing is
      // fetched from the GTF calculator, for example with "w=1152,h=864,fps=70", and read by the
      // same timing_line().
      if (!theirs.ends_with(" MHz")) {
        EXPECT_EQ(theirs,
                  std::to_string(t.width) + "x" + std::to_string(t.height) + base::formatted(" %.3f Hz", t.refresh));
        theirs = timing_line(edid_decode({"--gtf", "w=" + std::to_string(t.width) + ",h=" + std::to_string(t.height) +
                                                       ",fps=" + std::to_string(t.refresh)}));
      }
      EXPECT_EQ(line_of(t), theirs);
    }
  }
}

// Every listed timing that the monitor's own ranges leave out, as read here
// and checked by hand against the index: the slips real monitors carry.
TEST(RealMonitors, ListedTimingsOutsideTheirOwnRanges) {
  // The texts follow the order of outside_ranges(): established, standard, detailed. A timing that
  // is listed twice is reported twice, as 1024x768@60 is for 011.
  struct Case {
    const char* file;
    const char* outside;
    // clang-format off
  } cases[] = {
      {"009-SNY-2150.bin", "720x400@70: V 70.1 Hz above 63 Hz"},
      {"010-PHL-4650.bin", "800x600@56: V 56.2 Hz below 58 Hz"},
      {"011-HAI-0503.bin", "1024x768@60: pixel clock 65.00 MHz above 60 MHz; "
                           "1024x768@60: pixel clock 65.00 MHz above 60 MHz"},
      {"019-CTX-5374.bin", "1024x768@120: H 98.8 kHz above 97 kHz; "
                           "1600x1200@77: pixel clock 211.66 MHz above 200 MHz"},
      {"022-DWE-7193.bin", "1280x1024@60: pixel clock 108.00 MHz above 90 MHz; "
                           "1024x768@85: pixel clock 94.50 MHz above 90 MHz; "
                           "1024x768@85: pixel clock 94.44 MHz above 90 MHz"},
      {"026-NEC-3B6A.bin", "720x400@88: V 87.8 Hz above 86 Hz; "
                           "1024x768@70: pixel clock 75.00 MHz above 70 MHz; "
                           "1024x768@75: pixel clock 78.75 MHz above 70 MHz; "
                           "1024x768@75: pixel clock 78.75 MHz above 70 MHz"},
      // clang-format on
  };
  for (const IndexRow& row : index_rows()) {
    const Edid e = parsed(read_edid_file(row.file));
    // expected stays empty for a file that is not in the table, so a timing wrongly found outside
    // fails there too.
    std::string expected, got;
    for (const Case& c : cases)
      if (row.file == c.file) expected = c.outside;
    // outside_ranges() gives nothing for a monitor without ranges, so the loop body never reaches
    // into an empty e.ranges.
    for (const ListedTiming& t : e.outside_ranges())
      got += (got.empty() ? "" : "; ") + t.label() + ": " + e.ranges->outside(t.signal);
    EXPECT_EQ(got, expected) << row.file;
  }
}

// The hex text of an EDID reads as its bytes, in the forms edid-decode,
// xrandr --verbose and C code write it.
TEST(EdidText, HexFormsReadAsTheBytes) {
  const std::string bytes = read_edid_file("024-VSC-5841.bin");
  std::string spaced, xrandr = "\tEDID: \n", c_style;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    // The cast keeps bytes from 80h up from turning negative where char is signed.
    const std::string h = base::ascii_lower(base::hex(uint8_t(bytes[i]), 2));
    spaced += h + (i % 16 == 15 ? "\n" : " ");
    // Sixteen bytes run together as 32 digits on a tab-indented line. The title line above them
    // ends in a colon and a blank, which the reader has to skip too.
    xrandr += (i % 16 == 0 ? "\t\t" : "") + h + (i % 16 == 15 ? "\n" : "");
    c_style += "0x" + h + (i % 8 == 7 ? ",\r\n" : ", ");
  }
  struct Case {
    const char* what;
    std::string text;
  } cases[] = {
      {"edid-decode's whole output", edid_decode({(kEdids / "024-VSC-5841.bin").string()})},
      {"pairs by 16 a line", spaced},
      {"upper case, no line break", base::ascii_upper(spaced.substr(0, spaced.size() - 1))},
      {"xrandr --verbose", xrandr},
      {"0x and commas, CR LF", c_style},
  };
  for (const Case& c : cases) {
    // Only the browser build may skip an empty text. Elsewhere it goes on to the parser and fails.
    if (test_support::kInBrowserBuild && c.text.empty()) continue;  // edid-decode cannot run there
    Edid e;
    std::string error;
    ASSERT_TRUE(parse_edid(c.text, &e, &error)) << c.what << ": " << error;
    EXPECT_EQ(e.bytes, bytes) << c.what;
    EXPECT_EQ(e.name, "A75f") << c.what;
  }
}

// Sets byte 127 so that the first 128 bytes add up to a multiple of 256. With a sum of 1000, 1000
// % 256 is 232 and the byte becomes 24; the outer % 256 turns 256 into 0 when the sum already
// fits. The block must hold at least 128 bytes, and bytes after those are left alone.
std::string with_checksum(std::string block) {
  unsigned sum = 0;
  for (std::size_t i = 0; i < 127; ++i) sum += uint8_t(block[i]);
  block[127] = char((256 - sum % 256) % 256);
  return block;
}

TEST(EdidErrors, EachBadEdidSaysWhatIsWrong) {
  const std::string good = read_edid_file("017-DEL-5002.bin");
  std::string bad_header = good;
  // This spoils the checksum as well, yet the message expected is the one about the header: the
  // header is checked first.
  bad_header[7] = char(0xFF);
  std::string bad_sum = good;
  // Flips one bit worth 10h. The bit is clear in this file, so the sum grows from 00h to the 10h
  // of the message.
  bad_sum[60] ^= 0x10;
  std::string two = good;
  two[126] = 1;
  // With the checksum right again, the missing extension block is the only thing wrong.
  two = with_checksum(two);
  // All zero but for three bytes, so the sum is 02h + 03h + 01h = 06h, the figure in the message.
  std::string cta(128, '\0');
  cta[0] = 0x02;
  cta[1] = 0x03;
  cta[5] = 0x01;  // a checksum that does not add up
  // The messages are compared whole. Each case is sound up to the check it aims at: the PNG text,
  // for one, is filled up to exactly 128 bytes so that it passes the size check and fails on the
  // header.
  struct Case {
    const char* what;
    std::string data;
    const char* message;
    // clang-format off
  } cases[] = {
      {"nothing", "", "is empty; an EDID is 128 bytes, or a multiple of 128 with extension blocks"},
      {"too short", good.substr(0, 100), "is 100 bytes long; an EDID is 128 bytes, or a multiple of 128 with extension blocks"},
      {"a block and a bit", good + std::string(20, '\0'), "is 148 bytes long; an EDID is 128 bytes, or a multiple of 128 with extension blocks"},
      {"a broken header", bad_header, "does not begin with the EDID header 00 FF FF FF FF FF FF 00"},
      {"a PNG", "\x89PNG\r\n\x1a\n" + std::string(120, '\0'), "does not begin with the EDID header 00 FF FF FF FF FF FF 00"},
      {"a byte changed", bad_sum, "has a bad checksum in block 0: its bytes add up to 10h, not 00h"},
      {"an extension announced, none there", two, "announces 1 extension block but holds 0"},
      {"a bad extension block", two + cta, "has a bad checksum in block 1: its bytes add up to 06h, not 00h"},
      {"text that is not hex", "00 ff ff ff ff ff ff 00\nmonitor: 17 inch\n", "is not hex: line 2 has \"monitor:\""},
      {"an odd digit", "00 ff ff ff ff ff ff 0\n", "is not hex: line 1 has \"0\", an odd number of hex digits"},
      {"0x with three digits", "0x00, 0xfff", "is not hex: line 1 has \"0xfff\", not one byte"},
      {"a long word", "00ffffffffffff00zz0000000000000000", "is not hex: line 1 has \"00ffffffffffff00...\""},
      {"only a title", "EDID:\n\n", "is not hex: it holds no hex digits"},
      {"hex of a short EDID", "00 ff ff ff ff ff ff 00", "is 8 bytes long; an EDID is 128 bytes, or a multiple of 128 with extension blocks"},
  };
  for (const Case& c : cases) {
    Edid e;
    // A mark that would be lost if a failed parse wrote to the result.
    e.name = "untouched";
    std::string error;
    EXPECT_FALSE(parse_edid(c.data, &e, &error)) << c.what;
    EXPECT_EQ(error, c.message) << c.what;
    EXPECT_EQ(e.name, "untouched") << c.what << ": a failed read changes nothing";
  }
}

// A made EDID: the base block of a real one with descriptor bytes put in.
std::string edid_with(std::size_t at, const std::string& bytes, const std::string& base = "017-DEL-5002.bin") {
  std::string b = read_edid_file(base);
  // Replaces as many bytes as it puts in, so the block keeps its length as long as `at` plus that
  // number stays within it. Byte 127 is then computed anew, whatever was written there.
  b.replace(at, bytes.size(), bytes);
  return with_checksum(b);
}

// Builds the 18 bytes of a range limits descriptor. The vertical limits come before the horizontal
// ones, as in the descriptor itself, while describe() prints them the other way round. The clock
// is in steps of 10 MHz.
std::string range_descriptor(uint8_t offsets, uint8_t v_min, uint8_t v_max, uint8_t h_min,
                             uint8_t h_max, uint8_t clock, uint8_t support = 0, uint8_t cvt_byte12 = 0) {
  // A list of characters keeps the zero bytes; a string made from a literal would end at the first
  // of them.
  std::string d = {0, 0, 0, char(0xFD), char(offsets), char(v_min), char(v_max), char(h_min), char(h_max),
                   char(clock), char(support), 0, char(cvt_byte12), 0, 0, 0, 0, 0};
  // clang-format on
  return d;
}

TEST(EdidRanges, OffsetsClockAndSlack) {
  // 017 has its range descriptor at byte 72 (the second descriptor); byte
  // 19 is the revision.
  struct Case {
    // Offset bits 0 and 1 add 255 to the lowest and highest vertical rate, bits 2 and 3 to the
    // horizontal ones: 03h makes 1 and 10 into 256 and 265, 08h makes 45 into 300. They count only
    // from revision 4 on. With support byte 04h, the upper six bits of byte 12 take quarter MHz
    // off the clock: 24 * 10 - 11 * 0.25 = 237.25.
    const char* what;
    uint8_t revision;
    std::string descriptor;
    const char* described;
    // clang-format off
  } cases[] = {
      {"plain", 3, range_descriptor(0, 50, 160, 30, 107, 24), "H 30-107 kHz, V 50-160 Hz, up to 240 MHz"},
      {"no clock limit (FFh)", 3, range_descriptor(0, 50, 160, 30, 107, 0xFF), "H 30-107 kHz, V 50-160 Hz"},
      {"no clock limit (00h)", 3, range_descriptor(0, 50, 160, 30, 107, 0), "H 30-107 kHz, V 50-160 Hz"},
      {"1.4: V max + 255", 4, range_descriptor(0x02, 50, 10, 30, 107, 24), "H 30-107 kHz, V 50-265 Hz, up to 240 MHz"},
      {"1.4: V min and max + 255", 4, range_descriptor(0x03, 1, 10, 30, 107, 24), "H 30-107 kHz, V 256-265 Hz, up to 240 MHz"},
      {"1.4: H max + 255", 4, range_descriptor(0x08, 50, 160, 30, 45, 60), "H 30-300 kHz, V 50-160 Hz, up to 600 MHz"},
      {"1.4: H min and max + 255", 4, range_descriptor(0x0C, 50, 160, 5, 45, 60), "H 260-300 kHz, V 50-160 Hz, up to 600 MHz"},
      {"1.3 takes no offsets", 3, range_descriptor(0x0F, 50, 160, 30, 107, 24), "H 30-107 kHz, V 50-160 Hz, up to 240 MHz"},
      {"1.4 CVT: 0.25 MHz steps off", 4, range_descriptor(0, 50, 160, 30, 107, 24, 0x04, 11 << 2), "H 30-107 kHz, V 50-160 Hz, up to 237.25 MHz"},
      {"1.4 GTF: byte 12 is no clock", 4, range_descriptor(0, 50, 160, 30, 107, 24, 0x02, 11 << 2), "H 30-107 kHz, V 50-160 Hz, up to 240 MHz"},
      // clang-format on
  };
  for (const Case& c : cases) {
    std::string b = read_edid_file("017-DEL-5002.bin");
    b[19] = char(c.revision);
    b.replace(72, 18, c.descriptor);
    // The checksum comes last, since both the revision and the descriptor change the sum.
    const Edid e = parsed(with_checksum(b));
    ASSERT_TRUE(e.ranges) << c.what;
    EXPECT_EQ(e.ranges->describe(), c.described) << c.what;
  }

  // A limit of whole units takes what rounds to it.
  const RangeLimits r{50, 60, 30, 54, 70};
  // Pairs on either side of a limit: 29.5 kHz rounds to 30 and is in, 29.49 rounds to 29 and is
  // out, though the message shows it as 29.5. At the top a half is already too much, as 54.5
  // rounds to 55. The pixel clock gets no such slack, and a signal of all zeros is reported as
  // none before any limit is tried.
  struct Signal {
    double khz, hz, mhz;
    const char* outside;
  } signals[] = {
      {31.5, 60.0, 25.175, ""},
      {29.5, 50.0, 25.0, ""},
      {29.49, 50.0, 25.0, "H 29.5 kHz below 30 kHz"},
      {54.49, 60.49, 70.0, ""},
      {54.5, 60.0, 65.0, "H 54.5 kHz above 54 kHz"},
      {48.4, 60.5, 65.0, "V 60.5 Hz above 60 Hz"},
      {48.4, 49.4, 65.0, "V 49.4 Hz below 50 Hz"},
      {48.4, 60.0, 70.01, "pixel clock 70.01 MHz above 70 MHz"},
      {0, 0, 0, "no signal"},
  };
  for (const Signal& s : signals) {
    MonitorTiming t;
    t.horizontal_khz = s.khz;
    t.vertical_hz = s.hz;
    t.pixel_clock_mhz = s.mhz;
    EXPECT_EQ(r.outside(t), s.outside) << s.khz << " kHz " << s.hz << " Hz " << s.mhz << " MHz";
    // contains() has to agree with outside(): true exactly when the text is empty.
    EXPECT_EQ(r.contains(t), *s.outside == '\0');
  }
}

TEST(EdidNames, PartsJoinedAndBytesMadeSafe) {
  // Makes an 18-byte name descriptor: 5 bytes of head and up to 13 of text. Shorter text is ended
  // by a line feed and filled up with blanks; text of the full 13 has no line feed.
  auto name_descriptor = [](const std::string& text) {
    std::string d = {0, 0, 0, char(0xFC), 0};
    d += text.substr(0, 13);
    if (d.size() < 18) d += '\n';
    while (d.size() < 18) d += ' ';
    return d;
  };
  // A descriptor with another tag (FFh). It fills a slot without adding to the name.
  const std::string serial = {0, 0, 0, char(0xFF), 0, '0', '\n', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
  struct Case {
    const char* what;
    std::string first, second;
    const char* name;
  } cases[] = {
      {"one part", name_descriptor("DELL P992"), serial, "DELL P992"},
      {"two parts", name_descriptor("Sampo Tech "), name_descriptor("PD-70FA16 "), "Sampo Tech PD-70FA16"},
      {"a full first part", name_descriptor("ABCDEFGHIJKLM"), name_descriptor("NOP"), "ABCDEFGHIJKLMNOP"},
      {"an empty second part", name_descriptor("SG43"), name_descriptor(""), "SG43"},
      {"control bytes", name_descriptor("A\x1b[2J\x07Z"), serial, "A?[2J?Z"},
      {"none", serial, serial, "DEL 5002"},
  };
  for (const Case& c : cases) {
    // The two descriptors cover bytes 72 to 107, which replaces the file's own name too; otherwise
    // the "none" case would not fall back to vendor and product code.
    const Edid e = parsed(edid_with(72, c.first + c.second));
    EXPECT_EQ(e.name, c.name) << c.what;
  }
}

TEST(EdidTimings, StandardTimingsByDmtOrFormula) {
  // Standard timings in bytes 38-53: the aspect ratio 00 is 16:10 from
  // EDID 1.3 on and 1:1 before; 01 01 is an unused slot.
  struct Case {
    // The first byte gives the width: 81h is 129, and (129 + 31) * 8 = 1280. The second gives
    // shape and rate: 4Ah has 01 in its top bits, 4:3, and 10 below them, 70 Hz. The line rate
    // shows which source the timing came from, as the label reads the same for a DMT timing and a
    // GTF one.
    uint8_t revision, first, second;
    const char* label;
    double khz;
  } cases[] = {
      {3, 0x81, 0x80, "1280x1024@60", 63.981},  // DMT
      {3, 0x81, 0x00, "1280x800@60", 49.702},   // DMT, 16:10
      {2, 0x81, 0x00, "1280x1280@60", 79.5},    // GTF, 1:1
      {3, 0xD1, 0xC0, "1920x1080@60", 67.5},    // DMT, 16:9
      {3, 0x61, 0x4A, "1024x768@70", 56.476},   // DMT 70 Hz
      {3, 0x61, 0x4F, "1024x768@75", 60.023},   // DMT
      {3, 0x3B, 0x4A, "720x540@70", 39.409},    // GTF
  };
  for (const Case& c : cases) {
    std::string b = read_edid_file("017-DEL-5002.bin");
    b[19] = char(c.revision);
    // Empties all eight slots, so that the one set next is the only standard timing and the size
    // check can ask for exactly one.
    b.replace(38, 16, std::string(16, '\x01'));
    b[38] = char(c.first);
    b[39] = char(c.second);
    const Edid e = parsed(with_checksum(b));
    ASSERT_EQ(e.standard.size(), 1u) << c.label;
    EXPECT_EQ(e.standard[0].label(), c.label);
    EXPECT_NEAR(e.standard[0].signal.horizontal_khz, c.khz, 0.01) << c.label;
  }
}

TEST(EdidTimings, MoreStandardTimingsInDescriptorFAh) {
  // In place of 017's serial number descriptor, a FAh descriptor: six more
  // slots, here 1280x960@60 and five unused.
  const std::string fa = {0,    0,    0,    char(0xFA), 0,    char(0x81), char(0x40), 0x01, 0x01,
                          0x01, 0x01, 0x01, 0x01,       0x01, 0x01,       0x01,       0x01, 0x0A};
  const Edid e = parsed(edid_with(108, fa));
  ASSERT_FALSE(e.standard.empty());
  // Timings from a descriptor follow those of bytes 38-53, so the new one is last. 81h 40h is 1280
  // wide at 4:3, hence 960 lines, at 60 Hz.
  EXPECT_EQ(e.standard.back().label(), "1280x960@60");
  EXPECT_EQ(e.standard.size(), parsed(read_edid_file("017-DEL-5002.bin")).standard.size() + 1);
}

TEST(EdidTimings, DetailedTimingsOfAnExtensionBlock) {
  // A CTA-861 block with one detailed timing: 1024x768 at 60 Hz, DMT's.
  std::string base = read_edid_file("017-DEL-5002.bin");
  // The base block has to announce the extension, or the parser would not keep it. This changes
  // the sum, hence the new checksum.
  base[126] = 1;
  base = with_checksum(base);
  std::string cta(128, '\0');
  cta[0] = 0x02;
  cta[1] = 0x03;
  // Where the detailed timings begin within the block; it must match the position the timing is
  // copied to below.
  cta[2] = 4;
  // The clock is 1964h = 6500 steps of 10 kHz, 65 MHz. A line is 1024 + 320 = 1344 pixels, a frame
  // 768 + 38 = 806 lines, so the line rate is 65000 / 1344 = 48.363 kHz and the field rate 60.004
  // Hz.
  const unsigned char dtd[18] = {0x64, 0x19, 0x00, 0x40, 0x41, 0x00, 0x26, 0x30, 0x18,
                                 0x88, 0x36, 0x00, 0x30, 0xE4, 0x10, 0x00, 0x00, 0x18};
  // The length is given because the timing contains zero bytes.
  cta.replace(4, 18, reinterpret_cast<const char*>(dtd), 18);
  const Edid e = parsed(base + with_checksum(cta));
  EXPECT_EQ(e.bytes.size(), 256u);
  ASSERT_FALSE(e.detailed.empty());
  const ListedTiming& t = e.detailed.back();
  EXPECT_EQ(t.label(), "1024x768@60");
  EXPECT_NEAR(t.signal.horizontal_khz, 48.363, 0.001);
  EXPECT_NEAR(t.signal.pixel_clock_mhz, 65.0, 1e-9);
  // Blocks past the ones announced are not kept.
  EXPECT_EQ(parsed(read_edid_file("017-DEL-5002.bin") + cta).bytes.size(), 128u);
}

}  // namespace
}  // namespace emu
