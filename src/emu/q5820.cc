// The Q5820 as the machine sees it: a thin front over the device model in
// emu/vga/.
#include "emu/q5820.h"

#include "emu/machine.h"
#include "emu/vga/device.h"

namespace emu {

// Keeps the device model behind a pointer, so code that includes the header does not depend on the
// model's types. Port and window calls go through the device's own handlers, while the register,
// Misc Output and DAC setters bypass the port path. Constructor and destructor pair the one
// allocation.
struct Q5820::State {
  vga::Device device;
};

Q5820::Q5820() : s_(new State) {}
Q5820::~Q5820() { delete s_; }

void Q5820::power_on(const Straps& straps) { s_->device.power_on(straps.id, straps.memory, straps.gc18); }

uint8_t Q5820::io_read(uint16_t port) { return s_->device.io_read(port); }
void Q5820::io_write(uint16_t port, uint8_t value) { s_->device.io_write(port, value); }
void Q5820::io_write_string(uint16_t port, const uint8_t* bytes, std::size_t count) {
  s_->device.io_write_string(port, bytes, count);
}
uint8_t Q5820::mem_read(uint32_t address) { return s_->device.mem_read(address); }
void Q5820::mem_write(uint32_t address, uint8_t value) { s_->device.mem_write(address, value); }
void Q5820::mem_fill(uint32_t address, uint32_t count, uint8_t even, uint8_t odd) {
  s_->device.mem_fill(address, count, even, odd);
}
void Q5820::mem_copy(uint32_t address, const uint8_t* from, uint32_t count) {
  s_->device.mem_copy(address, from, count);
}
const LinearWindow& Q5820::linear_write_window() const { return s_->device.linear_window(); }

// The enum's position is the block number the device receives: kSeq 0, kGc 1, kCrtc 2, kAttr 3.
// Reordering Block would address other registers.
uint8_t Q5820::reg(Block block, uint8_t index) const { return s_->device.raw(int(block), index); }
void Q5820::set_reg(Block block, uint8_t index, uint8_t value) { s_->device.set_raw(int(block), index, value); }

uint8_t Q5820::misc() const { return s_->device.misc.output; }
void Q5820::set_misc(uint8_t value) { s_->device.misc.output = value; }

Rgb Q5820::dac(int index) const { return vga::dac_rgb(s_->device.dac.colour[index & 0xFF]); }

// Drops each component's low two bits, so 0xFF is stored as 0x3F; index 256 wraps to entry 0.
void Q5820::set_dac(int index, Rgb colour) {
  s_->device.dac.colour[index & 0xFF] = {uint8_t(colour.r >> 2), uint8_t(colour.g >> 2), uint8_t(colour.b >> 2)};
}

// Stores through the returned reference bypass mem_write, so marking happens beforehand. Call
// again rather than keep the reference once the marks have been taken.
std::vector<uint8_t>& Q5820::vram() {
  s_->device.written.mark_all();
  return s_->device.vram;
}
const std::vector<uint8_t>& Q5820::vram() const { return s_->device.vram; }
std::vector<uint32_t> Q5820::take_written_pages() { return s_->device.written.take(s_->device.vram.size()); }

// Const protects the pointer s_, not the device behind it.
Frame Q5820::render(uint16_t mode) const { return s_->device.render(mode); }
MonitorTiming Q5820::timing() const { return s_->device.timing(); }

}  // namespace emu
