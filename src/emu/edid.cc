#include "emu/edid.h"

#include <cctype>
#include <cmath>
#include <cstdlib>

#include "base/text.h"

namespace emu {

namespace {

constexpr std::size_t kBlock = 128;
constexpr unsigned char kHeader[8] = {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00};

// A timing by its totals: what the monitor measures from it.
struct Totals {
  int width, height, refresh;
  bool interlaced;
  double clock_mhz;
  int h_total, v_total;  // v_total: lines of a whole frame, both fields when interlaced
};

MonitorTiming signal_of(const Totals& t) {
  MonitorTiming s;
  s.pixel_clock_mhz = t.clock_mhz;
  s.horizontal_khz = t.clock_mhz * 1000.0 / t.h_total;
  s.vertical_hz = s.horizontal_khz * 1000.0 / t.v_total * (t.interlaced ? 2 : 1);
  s.interlaced = t.interlaced;
  return s;
}

// clang-format off
// The established timings by bit, byte 35 bit 7 first. Most are VESA DMT
// timings; 720x400 is IBM's, the 67 Hz, 832x624 and 1152x870 ones Apple's.
constexpr Totals kEstablished[17] = {
  // width height refresh interlaced  MHz     h total v total
  { 720,  400,   70,    false,      28.32,   900,    449},
  { 720,  400,   88,    false,      35.5,    900,    449},
  { 640,  480,   60,    false,      25.175,  800,    525},
  { 640,  480,   67,    false,      30.24,   864,    525},
  { 640,  480,   72,    false,      31.5,    832,    520},
  { 640,  480,   75,    false,      31.5,    840,    500},
  { 800,  600,   56,    false,      36.0,   1024,    625},
  { 800,  600,   60,    false,      40.0,   1056,    628},
  { 800,  600,   72,    false,      50.0,   1040,    666},
  { 800,  600,   75,    false,      49.5,   1056,    625},
  { 832,  624,   75,    false,      57.284, 1152,    667},
  {1024,  768,   87,    true,       44.9,   1264,    817},
  {1024,  768,   60,    false,      65.0,   1344,    806},
  {1024,  768,   70,    false,      75.0,   1328,    806},
  {1024,  768,   75,    false,      78.75,  1312,    800},
  {1280, 1024,   75,    false,     135.0,   1688,   1066},
  {1152,  870,   75,    false,     100.0,   1456,    915},
};

// The VESA DMT timings a standard timing can name (by size and refresh),
// progressive; 1600x900 and 2048x1152 are reduced-blanking ones that have
// standard timing codes of their own.
constexpr Totals kDmt[] = {
  // width height refresh interlaced  MHz     h total v total
  { 640,  350,   85,    false,      31.5,    832,    445},
  { 640,  400,   85,    false,      31.5,    832,    445},
  { 720,  400,   85,    false,      35.5,    936,    446},
  { 640,  480,   60,    false,      25.175,  800,    525},
  { 640,  480,   72,    false,      31.5,    832,    520},
  { 640,  480,   75,    false,      31.5,    840,    500},
  { 640,  480,   85,    false,      36.0,    832,    509},
  { 800,  600,   56,    false,      36.0,   1024,    625},
  { 800,  600,   60,    false,      40.0,   1056,    628},
  { 800,  600,   72,    false,      50.0,   1040,    666},
  { 800,  600,   75,    false,      49.5,   1056,    625},
  { 800,  600,   85,    false,      56.25,  1048,    631},
  { 848,  480,   60,    false,      33.75,  1088,    517},
  {1024,  768,   60,    false,      65.0,   1344,    806},
  {1024,  768,   70,    false,      75.0,   1328,    806},
  {1024,  768,   75,    false,      78.75,  1312,    800},
  {1024,  768,   85,    false,      94.5,   1376,    808},
  {1152,  864,   75,    false,     108.0,   1600,    900},
  {1280,  720,   60,    false,      74.25,  1650,    750},
  {1280,  768,   60,    false,      79.5,   1664,    798},
  {1280,  768,   75,    false,     102.25,  1696,    805},
  {1280,  768,   85,    false,     117.5,   1712,    809},
  {1280,  800,   60,    false,      83.5,   1680,    831},
  {1280,  800,   75,    false,     106.5,   1696,    838},
  {1280,  800,   85,    false,     122.5,   1712,    843},
  {1280,  960,   60,    false,     108.0,   1800,   1000},
  {1280,  960,   85,    false,     148.5,   1728,   1011},
  {1280, 1024,   60,    false,     108.0,   1688,   1066},
  {1280, 1024,   75,    false,     135.0,   1688,   1066},
  {1280, 1024,   85,    false,     157.5,   1728,   1072},
  {1360,  768,   60,    false,      85.5,   1792,    795},
  {1400, 1050,   60,    false,     121.75,  1864,   1089},
  {1400, 1050,   75,    false,     156.0,   1896,   1099},
  {1400, 1050,   85,    false,     179.5,   1912,   1105},
  {1440,  900,   60,    false,     106.5,   1904,    934},
  {1440,  900,   75,    false,     136.75,  1936,    942},
  {1440,  900,   85,    false,     157.0,   1952,    948},
  {1600,  900,   60,    false,     108.0,   1800,   1000},
  {1600, 1200,   60,    false,     162.0,   2160,   1250},
  {1600, 1200,   65,    false,     175.5,   2160,   1250},
  {1600, 1200,   70,    false,     189.0,   2160,   1250},
  {1600, 1200,   75,    false,     202.5,   2160,   1250},
  {1600, 1200,   85,    false,     229.5,   2160,   1250},
  {1680, 1050,   60,    false,     146.25,  2240,   1089},
  {1680, 1050,   75,    false,     187.0,   2272,   1099},
  {1680, 1050,   85,    false,     214.75,  2288,   1105},
  {1792, 1344,   60,    false,     204.75,  2448,   1394},
  {1792, 1344,   75,    false,     261.0,   2456,   1417},
  {1856, 1392,   60,    false,     218.25,  2528,   1439},
  {1856, 1392,   75,    false,     288.0,   2560,   1500},
  {1920, 1080,   60,    false,     148.5,   2200,   1125},
  {1920, 1200,   60,    false,     193.25,  2592,   1245},
  {1920, 1200,   75,    false,     245.25,  2608,   1255},
  {1920, 1200,   85,    false,     281.25,  2624,   1262},
  {1920, 1440,   60,    false,     234.0,   2600,   1500},
  {1920, 1440,   75,    false,     297.0,   2640,   1500},
  {2048, 1152,   60,    false,     162.0,   2250,   1200},
  {2560, 1600,   60,    false,     348.5,   3504,   1658},
  {2560, 1600,   75,    false,     443.25,  3536,   1672},
  {2560, 1600,   85,    false,     505.25,  3536,   1682},
};
// clang-format on

// A size at a refresh rate by the VESA GTF formula with its default
// curve (C = 40%, M = 600 %/kHz, K = 128, J = 20%), no margins,
// progressive. The pixel clock is rounded to whole kHz, the unit a timing
// gives its clock in.
Totals gtf(int width, int height, int refresh) {
  constexpr double kMinVsyncBackPorchUs = 550, kMinPorch = 1, kCell = 8;
  constexpr double kC = (40.0 - 20.0) * 128 / 256 + 20, kM = 128.0 / 256 * 600;
  const double h_pixels = std::round(width / kCell) * kCell;
  const double h_period_est = (1.0 / refresh - kMinVsyncBackPorchUs / 1e6) / (height + kMinPorch) * 1e6;
  const double vsync_back_porch = std::round(kMinVsyncBackPorchUs / h_period_est);
  const double v_total = height + vsync_back_porch + kMinPorch;
  const double v_rate_est = 1e6 / h_period_est / v_total;
  const double h_period = h_period_est / (refresh / v_rate_est);
  const double duty = kC - kM * h_period / 1000;
  const double h_blank = std::round(h_pixels * duty / (100 - duty) / (2 * kCell)) * 2 * kCell;
  const double h_total = h_pixels + h_blank;
  const double clock_mhz = std::round(h_total / h_period * 1000) / 1000;
  return {width, height, refresh, false, clock_mhz, int(h_total), int(v_total)};
}

ListedTiming listed(ListedTiming::Source source, const Totals& t) {
  ListedTiming l;
  l.source = source;
  l.width = t.width;
  l.height = t.height;
  l.refresh = t.refresh;
  l.interlaced = t.interlaced;
  l.signal = signal_of(t);
  return l;
}

const unsigned char* at(const std::string& bytes, std::size_t offset) {
  return reinterpret_cast<const unsigned char*>(bytes.data()) + offset;
}

// A standard timing's two bytes; false for an unused slot.
bool standard_timing(const unsigned char* s, int revision, ListedTiming* out) {
  if ((s[0] == 0x01 && s[1] == 0x01) || s[0] == 0x00) return false;
  const int width = (s[0] + 31) * 8;
  // 61h 4Ch reads as 72 Hz, but is the code the DMT gives its 1024x768 at
  // 70 Hz, and monitors use it so.
  const int refresh = (s[0] == 0x61 && s[1] == 0x4C) ? 70 : (s[1] & 0x3F) + 60;
  int height = 0;
  switch (s[1] >> 6) {
    case 0: height = revision >= 3 ? width * 10 / 16 : width; break;
    case 1: height = width * 3 / 4; break;
    case 2: height = width * 4 / 5; break;
    case 3: height = width * 9 / 16; break;
  }
  for (const Totals& d : kDmt) {
    if (d.width == width && d.height == height && d.refresh == refresh) {
      *out = listed(ListedTiming::Source::kStandard, d);
      return true;
    }
  }
  *out = listed(ListedTiming::Source::kStandard, gtf(width, height, refresh));
  return true;
}

// An 18-byte detailed timing descriptor (its pixel clock is not zero);
// false for one that describes no picture: filler (one byte repeated, as
// 01h fills unused slots) or a slip that leaves no width or height.
bool detailed_timing(const unsigned char* d, ListedTiming* out) {
  const double clock_mhz = (d[0] | d[1] << 8) / 100.0;
  const int h_active = d[2] | (d[4] & 0xF0) << 4, h_blank = d[3] | (d[4] & 0x0F) << 8;
  const int v_active = d[5] | (d[7] & 0xF0) << 4, v_blank = d[6] | (d[7] & 0x0F) << 8;
  bool filler = true;
  for (int i = 1; i < 18; ++i) filler = filler && d[i] == d[0];
  if (filler || h_active == 0 || v_active == 0 || h_blank == 0 || v_blank == 0) return false;
  ListedTiming& l = *out;
  l = {};
  l.source = ListedTiming::Source::kDetailed;
  l.interlaced = d[17] & 0x80;
  l.width = h_active;
  // An interlaced descriptor counts the lines of a field, and each field
  // has half a line more of blanking.
  l.height = l.interlaced ? 2 * v_active : v_active;
  l.signal.interlaced = l.interlaced;
  l.signal.pixel_clock_mhz = clock_mhz;
  l.signal.horizontal_khz = clock_mhz * 1000.0 / (h_active + h_blank);
  l.signal.vertical_hz = l.signal.horizontal_khz * 1000.0 / (v_active + v_blank + (l.interlaced ? 0.5 : 0));
  l.refresh = int(std::lround(l.signal.vertical_hz));
  return true;
}

// The text of a descriptor (name, serial, text): up to 13 bytes ended by
// a line feed. Bytes that are not printable ASCII become '?', so that no
// control byte of a monitor's EDID reaches a terminal.
std::string descriptor_text(const unsigned char* d, bool* fills) {
  std::string s;
  int i = 5;
  for (; i < 18 && d[i] != 0x0A; ++i) s += (d[i] >= 0x20 && d[i] < 0x7F) ? char(d[i]) : '?';
  *fills = i == 18;
  return s;
}

RangeLimits range_limits(const unsigned char* d, int revision) {
  RangeLimits r;
  // Byte 4 of EDID 1.4: bits 0-1 add 255 Hz to the vertical minimum (with
  // both set) and maximum, bits 2-3 255 kHz to the horizontal ones.
  const int offsets = revision >= 4 ? d[4] : 0;
  r.min_vertical_hz = d[5] + ((offsets & 0x03) == 0x03 ? 255 : 0);
  r.max_vertical_hz = d[6] + ((offsets & 0x02) ? 255 : 0);
  r.min_horizontal_khz = d[7] + ((offsets & 0x0C) == 0x0C ? 255 : 0);
  r.max_horizontal_khz = d[8] + ((offsets & 0x08) ? 255 : 0);
  if (d[9] != 0xFF && d[9] != 0x00) {
    r.max_pixel_clock_mhz = d[9] * 10.0;
    // EDID 1.4 with CVT support data: bits 2-7 of byte 12 take 0.25 MHz
    // steps off the rounded-up maximum.
    if (revision >= 4 && d[10] == 0x04) r.max_pixel_clock_mhz -= (d[12] >> 2) * 0.25;
  }
  return r;
}

// Pairs of hex digits in text, as edid-decode and xrandr print an EDID.
bool hex_bytes(std::string_view text, std::string* bytes, std::string* error) {
  int line_number = 0;
  bool started = false;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    ++line_number;
    line = base::trim(base::trim_back(line, "\r"));
    if (line.starts_with("---")) break;             // edid-decode's decoded text follows
    if (!started && line.ends_with(':')) continue;  // "edid-decode (hex):", "EDID:"
    while (!line.empty()) {
      line = base::trim_front(line, " \t\r,");
      const std::size_t stop = line.find_first_of(" \t\r,");
      std::string_view word = line.substr(0, stop);
      line = stop == std::string_view::npos ? std::string_view() : line.substr(stop);
      if (word.empty()) continue;
      const std::string quoted = "\"" + std::string(word.substr(0, 16)) + (word.size() > 16 ? "...\"" : "\"");
      const bool prefixed = base::starts_with_ignoring_case(word, "0x");
      std::string_view digits = prefixed ? word.substr(2) : word;
      for (char c : digits) {
        if (!std::isxdigit(static_cast<unsigned char>(c))) {
          *error = "is not hex: line " + std::to_string(line_number) + " has " + quoted;
          return false;
        }
      }
      if (prefixed ? (digits.empty() || digits.size() > 2) : digits.size() % 2 != 0) {
        *error = "is not hex: line " + std::to_string(line_number) + " has " + quoted +
                 (prefixed ? ", not one byte" : ", an odd number of hex digits");
        return false;
      }
      // "0xA" is one byte; otherwise every two digits are one.
      const std::size_t width = digits.size() == 1 ? 1 : 2;
      for (std::size_t i = 0; i < digits.size(); i += width)
        *bytes += char(std::strtoul(std::string(digits.substr(i, width)).c_str(), nullptr, 16));
      started = true;
    }
  }
  return true;
}

bool looks_like_text(std::string_view data) {
  for (unsigned char c : data)
    if (!(c >= 0x20 && c < 0x7F) && c != '\n' && c != '\r' && c != '\t') return false;
  return true;
}

std::string hex_byte(unsigned v) { return base::hex(v, 2) + "h"; }

bool check_blocks(const std::string& bytes, std::string* error) {
  if (bytes.size() < kBlock || bytes.size() % kBlock != 0) {
    *error = "is " + std::to_string(bytes.size()) +
             " bytes long; an EDID is 128 bytes, or a multiple of 128 with extension blocks";
    return false;
  }
  for (std::size_t i = 0; i < sizeof kHeader; ++i) {
    if (*at(bytes, i) != kHeader[i]) {
      *error = "does not begin with the EDID header 00 FF FF FF FF FF FF 00";
      return false;
    }
  }
  const std::size_t extensions = *at(bytes, 126);
  if (bytes.size() / kBlock < extensions + 1) {
    *error = "announces " + std::to_string(extensions) + " extension block" + (extensions == 1 ? "" : "s") +
             " but holds " + std::to_string(bytes.size() / kBlock - 1);
    return false;
  }
  for (std::size_t block = 0; block <= extensions; ++block) {
    unsigned sum = 0;
    for (std::size_t i = 0; i < kBlock; ++i) sum += *at(bytes, block * kBlock + i);
    if (sum % 256 != 0) {
      *error = "has a bad checksum in block " + std::to_string(block) + ": its bytes add up to " + hex_byte(sum % 256) +
               ", not 00h";
      return false;
    }
  }
  return true;
}

void read_base_block(Edid* e) {
  const unsigned char* b = at(e->bytes, 0);
  const unsigned vendor = b[8] << 8 | b[9];
  for (int shift : {10, 5, 0}) e->vendor += char('@' + ((vendor >> shift) & 0x1F));
  e->product = uint16_t(b[10] | b[11] << 8);
  e->version = b[18];
  e->revision = b[19];

  const unsigned established = b[35] << 16 | b[36] << 8 | b[37];
  for (int bit = 0; bit < 17; ++bit)
    if (established & (0x800000u >> bit))
      e->established.push_back(listed(ListedTiming::Source::kEstablished, kEstablished[bit]));

  ListedTiming t;
  for (int i = 0; i < 8; ++i)
    if (standard_timing(b + 38 + 2 * i, e->revision, &t)) e->standard.push_back(t);

  bool last_filled = false;
  for (int i = 0; i < 4; ++i) {
    const unsigned char* d = b + 54 + 18 * i;
    if (d[0] != 0 || d[1] != 0) {
      if (detailed_timing(d, &t)) e->detailed.push_back(t);
      continue;
    }
    switch (d[3]) {
      case 0xFC: {  // the name, perhaps in parts
        bool fills = false;
        std::string part(base::trim(descriptor_text(d, &fills)));
        if (part.empty()) break;
        if (!e->product_name.empty() && !last_filled) e->product_name += ' ';
        e->product_name += part;
        last_filled = fills;
        break;
      }
      case 0xFD:
        if (!e->ranges) e->ranges = range_limits(d, e->revision);
        break;
      case 0xFA:  // six more standard timings
        for (int k = 0; k < 6; ++k)
          if (standard_timing(d + 5 + 2 * k, e->revision, &t)) e->standard.push_back(t);
        break;
      default: break;
    }
  }
  e->name = e->product_name.empty() ? e->vendor + " " + base::hex(e->product, 4) : e->product_name;
}

// A CTA-861 extension: its detailed timings from the offset in byte 2 to
// the first zero pixel clock.
void read_cta_block(const unsigned char* x, Edid* e) {
  const std::size_t first = x[2];
  if (first < 4) return;
  for (std::size_t p = first; p + 18 <= kBlock - 1; p += 18) {
    if (x[p] == 0 && x[p + 1] == 0) break;
    ListedTiming t;
    if (detailed_timing(x + p, &t)) e->detailed.push_back(t);
  }
}

}  // namespace

std::string ListedTiming::label() const {
  return std::to_string(width) + "x" + std::to_string(height) + "@" + std::to_string(refresh) + (interlaced ? "i" : "");
}

std::string RangeLimits::outside(const MonitorTiming& t) const {
  if (t.horizontal_khz <= 0 || t.vertical_hz <= 0) return "no signal";
  if (t.horizontal_khz < min_horizontal_khz - 0.5)
    return base::formatted("H %.1f kHz below %.0f kHz", t.horizontal_khz, min_horizontal_khz);
  if (t.horizontal_khz >= max_horizontal_khz + 0.5)
    return base::formatted("H %.1f kHz above %.0f kHz", t.horizontal_khz, max_horizontal_khz);
  if (t.vertical_hz < min_vertical_hz - 0.5)
    return base::formatted("V %.1f Hz below %.0f Hz", t.vertical_hz, min_vertical_hz);
  if (t.vertical_hz >= max_vertical_hz + 0.5)
    return base::formatted("V %.1f Hz above %.0f Hz", t.vertical_hz, max_vertical_hz);
  if (max_pixel_clock_mhz > 0 && t.pixel_clock_mhz > max_pixel_clock_mhz + 1e-9)
    return base::formatted("pixel clock %.2f MHz above %g MHz", t.pixel_clock_mhz, max_pixel_clock_mhz);
  return "";
}

std::string RangeLimits::describe() const {
  std::string s = base::formatted("H %.0f-%.0f kHz, ", min_horizontal_khz, max_horizontal_khz) +
                  base::formatted("V %.0f-%.0f Hz", min_vertical_hz, max_vertical_hz);
  if (max_pixel_clock_mhz > 0) s += base::formatted(", up to %g MHz", max_pixel_clock_mhz);
  return s;
}

std::vector<ListedTiming> Edid::outside_ranges() const {
  std::vector<ListedTiming> out;
  if (!ranges) return out;
  for (const auto* list : {&established, &standard, &detailed})
    for (const ListedTiming& t : *list)
      if (!ranges->contains(t.signal)) out.push_back(t);
  return out;
}

bool Edid::lists(const MonitorTiming& t) const {
  auto near = [](double a, double b) { return b > 0 && std::fabs(a - b) <= 0.005 * b; };
  for (const auto* list : {&established, &standard, &detailed}) {
    for (const ListedTiming& l : *list) {
      if (l.interlaced == t.interlaced && near(t.horizontal_khz, l.signal.horizontal_khz) &&
          near(t.vertical_hz, l.signal.vertical_hz))
        return true;
    }
  }
  return false;
}

bool parse_edid(std::string_view data, Edid* edid, std::string* error) {
  Edid e;
  const bool binary =
      data.size() >= sizeof kHeader &&
      data.substr(0, sizeof kHeader) == std::string_view(reinterpret_cast<const char*>(kHeader), sizeof kHeader);
  if (data.empty()) {
    *error = "is empty; an EDID is 128 bytes, or a multiple of 128 with extension blocks";
    return false;
  }
  if (!binary && looks_like_text(data)) {
    if (!hex_bytes(data, &e.bytes, error)) return false;
    if (e.bytes.empty()) {
      *error = "is not hex: it holds no hex digits";
      return false;
    }
  } else {
    e.bytes = std::string(data);
  }
  if (!check_blocks(e.bytes, error)) return false;
  e.bytes.resize(kBlock * (1 + *at(e.bytes, 126)));  // blocks past those announced are not the monitor's

  read_base_block(&e);
  for (std::size_t block = 1; block * kBlock < e.bytes.size(); ++block)
    if (*at(e.bytes, block * kBlock) == 0x02) read_cta_block(at(e.bytes, block * kBlock), &e);
  *edid = std::move(e);
  return true;
}

}  // namespace emu
