/*
 * Checks the line-end translation alone and then through ProgramOutput on a temporary file. The
 * translator cases are fed in pieces of different sizes, since a line end may be split between two
 * calls and the result must not depend on where. The stream cases cover both modes and the closing
 * of an open line.
 */
#include "host/core/program_output.h"

#include <gtest/gtest.h>

#include "host/testing/test_run.h"

namespace host {
namespace {

// Spells out CR and LF, so that a failed comparison shows which line ends differ.
std::string shown(const std::string& s) {
  std::string r;
  for (char c : s) r += c == '\r' ? std::string("\\r") : c == '\n' ? std::string("\\n") : std::string(1, c);
  return r;
}

TEST(DosText, LineEndsBecomeHostLineEndsWhateverThePieces) {
  struct Case {
    std::string dos, host;
  };
  const Case cases[] = {
      {"", ""},
      {"plain", "plain"},
      {"a\r\nb\r\n", "a\nb\n"},                                              // CR LF
      {"\n\rBanner\n\rMonitor Type (5)\n", "\nBanner\nMonitor Type (5)\n"},  // LF CR, then LF
      {" your selection.\n\n\r", " your selection.\n\n"},
      {"\rfirst", "\nfirst"},  // a lone CR at a line start
      {"a\n\r\rb", "a\n\nb"},
      {"50%\r60%\r\n", "50%\r60%\n"},  // within a line a CR stays
      {"end\r", "end\r"},
      {"a\n\n", "a\n\n"},
      {"a\r\n\r\nb", "a\n\nb"},
  };
  for (const Case& c : cases) {
    // Whole, then one byte at a time, then split at every place.
    DosTextTranslator whole;
    std::string all = whole.feed(c.dos);
    all += whole.finish();
    EXPECT_EQ(shown(all), shown(c.host)) << shown(c.dos);
    DosTextTranslator bytes;
    std::string out;
    // One translator takes all the bytes, so each CR is decided by a later feed call or by finish,
    // not by the call that brought it.
    for (char ch : c.dos) out += bytes.feed(std::string(1, ch));
    out += bytes.finish();
    EXPECT_EQ(shown(out), shown(c.host)) << shown(c.dos) << " byte by byte";
    // The first and last cuts make one piece empty, which checks that an empty feed leaves the
    // held state alone.
    for (size_t cut = 0; cut <= c.dos.size(); ++cut) {
      DosTextTranslator two;
      std::string o = two.feed(c.dos.substr(0, cut));
      o += two.feed(c.dos.substr(cut));
      o += two.finish();
      EXPECT_EQ(shown(o), shown(c.host)) << shown(c.dos) << " cut at " << cut;
    }
  }
}

TEST(DosText, TheStreamKeepsTheBytesOrEndsAnOpenLine) {
  struct Case {
    bool translate;
    std::string first, second;
    std::string after_end_line;
  };
  // In "x\r" the CR is held and lies within a line, so end_line first releases it as a CR and then
  // adds an LF. In "line\r" and "\n" the pair is split over two writes and still becomes one LF,
  // so end_line adds nothing.
  const Case cases[] = {
      {false, "\n\rBanner\n\r", "open vtu.log error!!", "\n\rBanner\n\ropen vtu.log error!!\n"},
      {true, "\n\rBanner\n\r", "open vtu.log error!!", "\nBanner\nopen vtu.log error!!\n"},
      {true, "line\r", "\n", "line\n"},
      {true, "x\r", "", "x\r\n"},
      {false, "done\n", "", "done\n"},
  };
  for (const Case& c : cases) {
    std::FILE* f = std::tmpfile();
    ProgramOutput o(f, c.translate);
    o.write(c.first);
    o.write(c.second);
    o.end_line();
    EXPECT_EQ(shown(test_support::slurp(f)), shown(c.after_end_line)) << shown(c.first + c.second);
  }
}

}  // namespace
}  // namespace host
