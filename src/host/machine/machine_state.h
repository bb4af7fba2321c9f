// The state file of a machine directory: what the emulated machine keeps
// between runs (straps, every controller register, the DAC, the BIOS state),
// as commented "name=value" text a person can read and edit.
#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "emu/bios/video_bios.h"
#include "emu/frame.h"
#include "emu/machine.h"

namespace host {

// How many registers of each block the file holds.
constexpr int kSeqRegisters = 0x05;
constexpr int kGcRegisters = 0x100;
constexpr int kCrtcRegisters = 0x100;
constexpr int kAttrRegisters = 0x15;
constexpr int kDacEntries = 0x100;

/// What a machine is: its straps, every controller register, the DAC and
/// the BIOS state. Equal when every value is.
struct MachineValues {
  emu::Straps straps;
  std::array<uint8_t, kSeqRegisters> seq{};
  std::array<uint8_t, kGcRegisters> gc{};
  std::array<uint8_t, kCrtcRegisters> crtc{};
  std::array<uint8_t, kAttrRegisters> attr{};
  uint8_t misc = 0;
  std::array<emu::Rgb, kDacEntries> dac{};
  emu::BiosState bios;
  bool operator==(const MachineValues&) const = default;
};

/// All a state file holds: the machine, and where its video memory is.
/// Two states compare as the machines they hold (MachineValues).
struct MachineState : MachineValues {
  /// The file of the machine directory that holds the video memory
  /// ("vram.0042.bin"); empty in files of the older layout (vram.bin). Where
  /// the memory is, not what the machine is: equality leaves it out.
  std::string vram_file;
};

/// Parses a whole state file. Every key must appear exactly once; blank lines
/// and lines starting with '#' are ignored. On failure returns false with
/// "line N: what" (or "end of file: what" for a missing key) in *error and
/// leaves *out unspecified. Pure: no I/O.
bool parse_machine_state(std::string_view text, MachineState* out, std::string* error);

/// The state file text for `state`; parse_machine_state reads it back equal.
std::string format_machine_state(const MachineState& state);

/// True for the names a machine directory gives its video memory files
/// ("vram." digits ".bin"); nothing else may be named by the state file.
bool is_vram_file_name(std::string_view name);

/// Reads the registers, DAC, BIOS state and straps of `machine`.
MachineState capture_machine_state(emu::Machine& machine);
/// Writes them into `machine` (no power-on: the machine carries on as it was).
void apply_machine_state(const MachineState& state, emu::Machine& machine);

/// Parses one strap or register setting as `vtu-pc set` takes it ("memory=2",
/// "gc.12=35", "misc=63"...) into `state`. False with a message on a bad name
/// or value; `state` is unchanged then. "memory" also updates GC 12h bits 0-1;
/// "gc18" also writes GC 18h.
bool apply_setting(std::string_view setting, MachineState* state, std::string* error);

/// The names apply_setting takes, in the state file's order: the straps,
/// then "misc" and the registers ("seq.00" ... "attr.14").
std::vector<std::string> setting_names();

/// For a setting "monitor=edid:SOURCE" (any case), SOURCE: "auto", an
/// output's name or a file, which the caller reads (this file does no I/O);
/// nullopt for every other setting. A kind of monitor set by apply_setting
/// ("monitor=VESA") takes the place of a real monitor set before.
std::optional<std::string> monitor_edid_source(std::string_view setting);

}  // namespace host
