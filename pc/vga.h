// The VGA: its register files and ports, the DAC, 256 KiB of video memory in four planes, the
// frame timing its registers give and the beam that scans the picture out line by line in
// emulated time. The blocks live in vga_timing, vga_memory, vga_scanout and dac; this class
// decodes the ports and ties the blocks together.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "pc/dac.h"
#include "pc/frame.h"
#include "pc/port_device.h"
#include "pc/vga_memory.h"
#include "pc/vga_scanout.h"
#include "pc/vga_state.h"
#include "pc/vga_timing.h"

namespace pc {

// What the BIOS loads for a mode: every register the mode sets.
struct VgaModeTable {
  uint8_t misc;
  std::array<uint8_t, 5> seq;
  std::array<uint8_t, 25> crtc;
  std::array<uint8_t, 9> gc;
  std::array<uint8_t, 21> attr;
};

class Vga final : public PortDevice {
 public:
  Vga() = default;
  Vga(const Vga&) = delete;
  Vga& operator=(const Vga&) = delete;

  // Port I/O at `now` (picoseconds), ports 3B0h-3DFh.
  uint8_t read_port(uint16_t port, int64_t now) override;
  void write_port(uint16_t port, uint8_t value, int64_t now) override;

  // CPU access to the memory window, at offsets from A0000h (0 to 1FFFFh).
  uint8_t read_mem(uint32_t addr, int64_t now);
  void write_mem(uint32_t addr, uint8_t value, int64_t now);
  void write_block(uint32_t addr, const uint8_t* src, uint32_t count, int64_t now);
  void fill_block(uint32_t addr, uint8_t value, uint32_t count, int64_t now);
  void copy_block(uint32_t dst, uint32_t src, uint32_t count, int64_t now);

  // The beam. Power-on starts line 0 of a frame at `now`.
  void power_on(int64_t now);
  // When the next vertical retrace starts.
  int64_t next_retrace_start() const { return timing_.next_retrace(); }
  // Finishes the frame that ends at the retrace due now, hands it over in `out` and starts the
  // next one, drawn if `want_next`.
  void begin_retrace(Frame& out, bool want_next) { scan_.begin_retrace(out, want_next); }
  // Whether the frame the beam is in now is drawn.
  void set_frame_wanted(bool want) { scan_.set_wanted(want); }
  // The first time after `now` at which the bits `mask` of input status 1 may change.
  int64_t masked_change(int64_t now, uint8_t mask) const {
    return timing_.masked_change(now, mask);
  }

  // The BIOS, which knows the card and loads it directly. A change it makes shows where the
  // beam is once it has called catch_up(now) before making it.
  void catch_up(int64_t now) { scan_.catch_up(now); }
  // A mode set, step by step: the attribute palette opened, so the screen shows the overscan
  // colour from `now`; every register from the mode's table and the mode's DAC, the palette
  // locked again, the pel mask open and the DAC's indices at 0, with the timing and the frame
  // size the new registers give; memory cleared by the BIOS through plane(); then retime().
  void blank(int64_t now);
  void load_mode(const VgaModeTable& mode, const DacTable& dac, int64_t now);
  std::span<uint8_t> plane(int p) { return memory_.plane(p); }
  // A CRTC register (the cursor's) loaded directly.
  void set_crtc(uint8_t index, uint8_t value) { regs_.crtc[index] = value; }
  // The timing follows the registers from `now`: what the beam has passed is drawn, and it takes
  // up the line it is on from that line's start.
  void retime(int64_t now);

  // What the card holds, read without touching it.
  bool text_mode() const { return regs_.text_mode(); }
  uint8_t text_cell_char(int row, int col) const;  // the page the start address shows
  uint8_t text_cell_attr(int row, int col) const;
  uint16_t display_start() const { return regs_.start_address(); }
  uint8_t reg(VgaFile file, uint8_t index) const;
  const DacTable& dac() const { return dac_.entries(); }
  uint8_t dac_write_index() const { return dac_.write_index(); }
  std::span<const uint8_t> plane(int p) const { return memory_.plane(p); }
  const VgaTiming::Values& timing() const { return timing_.values(); }
  double refresh_hz() const { return timing_.refresh_hz(); }

 private:
  uint32_t text_cell_address(int row, int col) const;
  // The index register at `port` of the sequencer, the graphics controller or the CRTC, or
  // nullptr.
  uint8_t* index_register(uint16_t port);

  VgaRegisters regs_;
  Dac dac_;
  VgaMemory memory_{regs_};
  VgaTiming timing_;
  ScanOut scan_{regs_, memory_, dac_, timing_};
};

}  // namespace pc
