/*
 * Words the closing report of a run by comparing two records of the machine. machine_facts takes
 * one record, so a caller needs one from before the run and one from after it; closing_line then
 * turns the differences into a sentence. The line about snapshots depends only on its arguments.
 */
#include "host/cli/run_end.h"

#include "base/files.h"
#include "base/text.h"
#include "emu/bios/mode_table.h"
#include "emu/bios/video_bios.h"
#include "emu/dos.h"
#include "emu/ports.h"
#include "host/cli/hints.h"
#include "host/machine/machine_dir.h"

namespace host {

namespace {

std::string hex_mode(unsigned mode) { return base::hex(mode, 2) + "h"; }

// "set (640x480)", "does not exist", "was not set: it needs 1536 KB ...".
std::string mode_outcome(const MachineFacts& after, int asked) {
  // A BIOS number with bit 7 keeps video memory: the mode is the rest.
  const uint16_t number = static_cast<uint16_t>(asked < 0x100 ? asked & 0x7F : asked);
  // Asking for 92h looks up 12h, while 101h is looked up as it is.
  const emu::ModeInfo* wanted = emu::find_mode(number);
  std::string line = "mode " + hex_mode(static_cast<unsigned>(asked));
  if (!wanted) return line + " does not exist, so the screen stayed as it was";
  // Compares table entries, not numbers, so the keep-memory bit in the request does not matter. An
  // unknown current mode cannot match, as wanted is not null here.
  if (emu::find_mode(after.mode) == wanted) {
    const bool text = wanted->model == emu::Model::kText || wanted->model == emu::Model::kMonoText;
    return line + " set (" +
           (text ? std::to_string(wanted->cols) + "x" + std::to_string(wanted->rows) + " text"
                 : std::to_string(wanted->width) + "x" + std::to_string(wanted->height)) +
           ")";
  }
  // Memory is given as the reason only when the card really has less than the mode needs.
  if (wanted->memory_k > after.vram_kb)
    return line + " was not set: it needs " + std::to_string(wanted->memory_k) + " KB of video memory, the card has " +
           std::to_string(after.vram_kb) + " KB";
  return line + " was not set";
}

}  // namespace

MachineFacts machine_facts(emu::Machine& m) {
  using B = emu::Q5820::Block;
  MachineFacts f;
  f.gc12 = m.vga().reg(B::kGc, emu::gc::kConfig);
  f.gc13 = m.vga().reg(B::kGc, emu::gc::kRefresh);
  f.mode = m.bios().state().mode;
  f.vram_kb = installed_vram(m.straps().memory) / 1024;
  const emu::Dos::Target t = m.dos().resolve("C:\\AUTOEXEC.BAT");
  std::string bytes;
  // autoexec stays empty both when the path is no file and when reading it fails.
  if (t.kind == emu::Dos::Target::Kind::kFile && base::read_file(t.path, &bytes)) f.autoexec = std::move(bytes);
  return f;
}

std::string closing_line(const MachineFacts& before, const MachineFacts& after, int mode_asked) {
  std::string line;
  if (mode_asked >= 0) line = mode_outcome(after, mode_asked) + "; ";
  // Only the upper four bits count as the type: 50h to 5Fh is no change, 50h to 30h is.
  const bool type_changed = (before.gc12 ^ after.gc12) & 0xF0;
  const bool refresh_changed = before.gc13 != after.gc13;
  const std::string type = "Monitor Type " + monitor_type_in_words(after.gc12);
  const std::string refresh = "GC 13h " + base::hex(after.gc13, 2) + "h";
  if (!type_changed && !refresh_changed) {
    line += type + " and " + refresh + " unchanged";
  } else {
    line += type + (type_changed ? ", was " + monitor_type_in_words(before.gc12) : " unchanged") + "; " + refresh +
            (refresh_changed ? ", was " + base::hex(before.gc13, 2) + "h" : " unchanged");
  }
  // An absent file and an empty one compare as different, and a newly created file is reported as
  // updated.
  if (after.autoexec == before.autoexec)
    line += "; AUTOEXEC.BAT not changed";
  else if (!after.autoexec)
    line += "; AUTOEXEC.BAT removed";
  else
    line += "; AUTOEXEC.BAT updated";
  return line;
}

std::string snapshots_line(const std::string& folder, int written, int out_of_range, bool page) {
  const std::string shown = folder.ends_with('/') ? folder : folder + "/";
  std::string line = std::to_string(written) + (written == 1 ? " snapshot in " : " snapshots in ") + shown;
  // With nothing written there is no range verdict, since "all in range" would be empty praise.
  if (written > 0) line += out_of_range == 0 ? ", all in range" : ", " + std::to_string(out_of_range) + " out of range";
  if (page) line += ": " + shown + "index.html";
  return line;
}

}  // namespace host
