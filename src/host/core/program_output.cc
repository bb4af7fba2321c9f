/*
 * Sends program output to a stream, either byte for byte or through a translator that keeps its
 * state between calls. The translator holds a CR until the next byte decides it, but emits an LF
 * at once and swallows a CR right after it. finish must follow the last piece, or a held CR is
 * lost.
 */
#include "host/core/program_output.h"

#include <unistd.h>

namespace host {

std::string DosTextTranslator::feed(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  auto emit = [&](char c) {
    out += c;
    at_line_start_ = c == '\n';
  };
  for (char c : text) {
    if (pending_ == Pending::kCr) {
      pending_ = Pending::kNone;
      if (c == '\n') {  // CR LF
        emit('\n');
        pending_ = Pending::kLf;
        continue;
      }
      // This settles only the held CR; the current byte is still handled below and may be a CR
      // itself. At a line start, CR CR b gives LF LF b.
      emit(cr_at_line_start_ ? '\n' : '\r');
    } else if (pending_ == Pending::kLf) {
      pending_ = Pending::kNone;
      if (c == '\r') continue;  // LF CR
    }
    if (c == '\r') {
      pending_ = Pending::kCr;
      cr_at_line_start_ = at_line_start_;
    } else if (c == '\n') {
      emit('\n');
      pending_ = Pending::kLf;
    } else {
      emit(c);
    }
  }
  return out;
}

std::string DosTextTranslator::finish() {
  const bool cr = pending_ == Pending::kCr;
  pending_ = Pending::kNone;
  if (!cr) return {};
  std::string out(1, cr_at_line_start_ ? '\n' : '\r');
  at_line_start_ = out[0] == '\n';
  return out;
}

bool ProgramOutput::translates(std::FILE* f, bool dos_output) { return !dos_output && !::isatty(::fileno(f)); }

void ProgramOutput::put(std::string_view bytes) {
  if (bytes.empty()) return;
  std::fwrite(bytes.data(), 1, bytes.size(), f_);
  std::fflush(f_);
  last_ = bytes.back();
}

void ProgramOutput::write(std::string_view text) {
  if (translate_)
    put(translator_.feed(text));
  else
    put(text);
}

void ProgramOutput::finish() {
  if (translate_) put(translator_.finish());
}

void ProgramOutput::end_line() {
  // Must come before the test, because releasing a held CR can change last_.
  finish();
  if (last_ != '\n') put("\n");
}

}  // namespace host
