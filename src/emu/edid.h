// A real monitor's EDID: who made it, its name, the scan rates it says it
// syncs to (the Display Range Limits descriptor) and the timings it lists
// (established, standard and detailed). Read from the binary block, as
// /sys/class/drm/*/edid holds it, or from the hex text that edid-decode and
// xrandr print.
//
// Block 0 of an EDID, the bytes this file reads:
//   0-7     header 00 FF FF FF FF FF FF 00
//   8-9     vendor: three letters of 5 bits each, 1 = A, big-endian
//   10-11   product code, little-endian
//   18-19   version and revision (1.0 .. 1.4)
//   35-37   established timings, one bit each (table in edid.cc)
//   38-53   eight standard timings of two bytes: width / 8 - 31; aspect
//           ratio in bits 6-7, refresh - 60 in bits 0-5; 01 01 unused
//   54-125  four descriptors of 18 bytes: a detailed timing when its first
//           two bytes (the pixel clock) are not zero, else tag in byte 3:
//           FCh name, FDh range limits, FAh six more standard timings
//   126     extension blocks that follow; 127 checksum (the block adds up
//           to 00h)
// Extension blocks of tag 02h (CTA-861) carry more detailed timings.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "emu/frame.h"

namespace emu {

/// A timing the monitor lists as one it takes, with the signal it stands for.
struct ListedTiming {
  enum class Source : uint8_t { kEstablished, kStandard, kDetailed };
  Source source = Source::kEstablished;
  int width = 0, height = 0;
  int refresh = 0;  // the rate it is listed at: 87 for 1024x768 interlaced, 88 for 720x400 at 87.8 Hz
  bool interlaced = false;
  MonitorTiming signal;  // its pixel clock, line rate and field rate

  /// "1024x768@87i", "640x480@60".
  std::string label() const;
};

/// The Display Range Limits (descriptor FDh): what a multisync monitor
/// syncs to. The limits are whole kHz and Hz, so a rate that rounds to a
/// limit is within it: 60.4 Hz meets a maximum of 60 Hz, 60.5 Hz does not.
/// The pixel clock limit is a maximum already rounded up to 10 MHz, and
/// holds as it is.
struct RangeLimits {
  int min_vertical_hz = 0, max_vertical_hz = 0;
  int min_horizontal_khz = 0, max_horizontal_khz = 0;
  double max_pixel_clock_mhz = 0;  // 0: no limit (FFh, which older monitors gave for none)

  /// Whether the signal lies within the limits (interlaced by its field rate).
  bool contains(const MonitorTiming& t) const { return outside(t).empty(); }
  /// What puts the signal outside: "H 60.5 kHz above 60 kHz", the first
  /// limit it misses; "" when it is within all of them.
  std::string outside(const MonitorTiming& t) const;
  /// "H 30-54 kHz, V 50-120 Hz, up to 110 MHz"; without a pixel clock
  /// limit "H 30-54 kHz, V 50-120 Hz".
  std::string describe() const;
};

struct Edid {
  std::string bytes;     // every block as binary, 128 bytes each
  std::string vendor;    // the PNP code: "HWP"
  uint16_t product = 0;  // 0x0AFF
  int version = 1, revision = 0;
  std::string product_name;  // from the FCh descriptors, trimmed; "" when there is none
  std::string name;          // product_name, else vendor and product code: "HWP 0AFF"
  std::optional<RangeLimits> ranges;
  std::vector<ListedTiming> established, standard, detailed;

  /// The listed timings (established, standard, detailed) that lie outside
  /// the monitor's own ranges; none for a monitor without ranges.
  std::vector<ListedTiming> outside_ranges() const;
  /// Whether a signal matches one of the listed timings: line and field
  /// rate each within 0.5%, interlaced or not alike.
  bool lists(const MonitorTiming& t) const;
};

/// Reads an EDID from `data`: the binary block (128 bytes, or more with
/// extension blocks) or its hex text (pairs of hex digits, "0x" before
/// each allowed, separated by blanks, commas or line breaks; a title line
/// ending in ':' before them and anything after a line of "---" are
/// skipped, as edid-decode prints it). False with *error telling what is
/// wrong, worded to follow the file's name ("mon.bin is 100 bytes long;
/// ..."): its size, the header, a checksum, or text that is not hex; *edid
/// is then unchanged.
bool parse_edid(std::string_view data, Edid* edid, std::string* error);

}  // namespace emu
