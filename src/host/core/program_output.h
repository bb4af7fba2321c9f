// The program's standard output on a host stream, written as it comes so
// that a pipe or a file sees each text at once. DOS ends its lines with CR
// LF (the banner with LF CR); a terminal gets the bytes as they are, while
// a pipe or a file gets host text: CR LF, LF CR and a lone CR at the start
// of a line each become one LF. A CR elsewhere in a line stays.
#pragma once
#include <cstdio>
#include <string>
#include <string_view>

namespace host {

/// DOS text to host text, piece by piece: a CR at the end of a piece waits
/// for the next byte (or finish) to tell what it is.
class DosTextTranslator {
 public:
  std::string feed(std::string_view text);
  std::string finish();

 private:
  enum class Pending { kNone, kCr, kLf };
  Pending pending_ = Pending::kNone;
  bool at_line_start_ = true;
  bool cr_at_line_start_ = false;
};

class ProgramOutput {
 public:
  /// `translate`: write host text (else the exact bytes).
  ProgramOutput(std::FILE* f, bool translate) : f_(f), translate_(translate) {}
  /// For a stream: translated unless it is a terminal or `dos_output` asks for the bytes.
  static bool translates(std::FILE* f, bool dos_output);

  void write(std::string_view text);
  /// Ends an open line, so a host message that follows starts on its own.
  void end_line();
  /// Writes what is still held back.
  void finish();

 private:
  void put(std::string_view bytes);

  std::FILE* f_;
  bool translate_;
  DosTextTranslator translator_;
  char last_ = '\n';
};

}  // namespace host
