// Golden copies of the program's own byte-exact texts, written out once for
// every test that checks them: a test compares what the program printed with
// these, never with the program's own constants.
#pragma once
#include <cstring>
#include <fstream>
#include <string>
#include <utility>

namespace test_support {

/// The two banner lines, each ending "\n\r".
inline const std::string kBanner =
    "               Norvane Mode Test Utility V 1.22\n\r"
    "                (C) Copyright Norvane Corporation. All rights reserved.\n\r";

/// The program's usage as the manual page shows it to the user: the example
/// under THE PROGRAM'S COMMAND LINE, with the page's escapes for "-" and "'"
/// undone. "/?" must print exactly that, so the page and the program cannot
/// drift apart. Needs VTU_SOURCE_DIR, which the test programs define.
inline std::string usage_in_manual() {
  std::ifstream page(std::string(VTU_SOURCE_DIR) + "/docs/man/vtu.1");
  std::string line, text;
  bool in_section = false, in_example = false, first = true;
  while (std::getline(page, line)) {
    if (line.rfind(".SH ", 0) == 0) {
      in_section = line == ".SH THE PROGRAM'S COMMAND LINE";
    } else if (in_section && line == ".EX") {
      in_example = true;
    } else if (in_example && line == ".EE") {
      break;
    } else if (in_example) {
      for (const auto& [escape, plain] : {std::pair{"\\-", "-"}, std::pair{"\\(aq", "'"}}) {
        for (size_t at; (at = line.find(escape)) != std::string::npos;) line.replace(at, std::strlen(escape), plain);
      }
      text += (first ? "" : "\n") + line;
      first = false;
    }
  }
  return text;
}

}  // namespace test_support
