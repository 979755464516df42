#include "pc/vga.h"

#include <algorithm>

namespace pc {

using namespace vga;

// ---------------------------------------------------------------------------------------------
// Ports

uint8_t* Vga::index_register(uint16_t port) {
  switch (port) {
    case kSequencerAddress:
      return &regs_.seq.index;
    case kGraphicsAddress:
      return &regs_.gc.index;
    case kCrtcAddress:
      return &regs_.crtc.index;
    default:
      return nullptr;
  }
}

uint8_t Vga::read_port(uint16_t port, int64_t now) {
  if (const uint8_t* index = index_register(port)) return *index;
  switch (port) {
    case kSequencerData:
      return regs_.seq.selected();
    case kGraphicsData:
      return regs_.gc.selected();
    case kCrtcData:
      return regs_.crtc.selected();
    case kAttributeAddress:
      return regs_.attr_address;
    case kAttributeDataRead:
      return regs_.attr[regs_.attr_address & 0x1F];
    case kDacPelMask:
      return dac_.pel_mask();
    case kDacReadAddress:
      return dac_.state();
    case kDacWriteAddress:
      return dac_.write_index();
    case kDacData:
      return dac_.read_data();
    case kMiscOutputRead:
      return regs_.misc;
    case kInputStatus1:
      // Reading input status 1 also puts the attribute controller's flip-flop back to index.
      regs_.attr_flipflop_data = false;
      return timing_.status(now);
    default:
      return 0xFF;
  }
}

void Vga::write_port(uint16_t port, uint8_t value, int64_t now) {
  if (uint8_t* index = index_register(port)) {
    *index = value;
    return;
  }
  switch (port) {
    case kAttributeAddress:
      if (!regs_.attr_flipflop_data) {
        // Locking or opening the palette shows the picture or the overscan colour.
        if ((value ^ regs_.attr_address) & attr::kAddressPaletteSource) catch_up(now);
        regs_.attr_address = value & 0x3F;
      } else {
        const int i = regs_.attr_address & 0x1F;
        if (i <= attr::kColorSelect) {
          catch_up(now);
          regs_.attr[static_cast<size_t>(i)] = value;
          if (i == attr::kModeControl) retime(now);  // text or graphics, pixel width
        }
      }
      regs_.attr_flipflop_data = !regs_.attr_flipflop_data;
      return;
    case kMiscOutputWrite:
      regs_.misc = value;
      retime(now);
      return;
    case kSequencerData:
      regs_.seq.selected() = value;
      if (regs_.seq.selected_index() == seq::kClockingMode) retime(now);
      return;
    case kDacPelMask:
      catch_up(now);
      dac_.set_pel_mask(value);
      return;
    case kDacReadAddress:
      dac_.set_read_index(value);
      return;
    case kDacWriteAddress:
      dac_.set_write_index(value);
      return;
    case kDacData:
      catch_up(now);
      if (dac_.changed_by(value)) scan_.dac_changing();
      dac_.write_data(value);
      return;
    case kGraphicsData:
      regs_.gc.selected() = value;
      if (regs_.gc.selected_index() == gc::kMiscellaneous) catch_up(now);
      return;
    case kCrtcData: {
      const int i = regs_.crtc.selected_index();
      if (i > crtc::kLineCompare) return;
      // The protect bit keeps CR00-CR07, all but the line compare's bit 8 in the overflow.
      if ((regs_.crtc[crtc::kVerticalRetraceEnd] & crtc::kProtect) && i <= crtc::kOverflow) {
        if (i == crtc::kOverflow) {
          uint8_t& ov = regs_.crtc[crtc::kOverflow];
          ov = static_cast<uint8_t>((ov & ~crtc::kOverflowLineCompare8) |
                                    (value & crtc::kOverflowLineCompare8));
        }
        return;
      }
      catch_up(now);
      regs_.crtc[static_cast<size_t>(i)] = value;
      switch (i) {
        case crtc::kHorizontalTotal:
        case crtc::kHorizontalDisplayEnd:
        case crtc::kVerticalTotal:
        case crtc::kOverflow:
        case crtc::kMaximumScanLine:
        case crtc::kVerticalRetraceStart:
        case crtc::kVerticalRetraceEnd:
        case crtc::kVerticalDisplayEnd:
          retime(now);
          break;
        default:
          break;
      }
      return;
    }
    default:
      return;
  }
}

uint8_t Vga::reg(VgaFile file, uint8_t index) const {
  switch (file) {
    case VgaFile::kSequencer:
      return regs_.seq[index % regs_.seq.size()];
    case VgaFile::kCrtc:
      return regs_.crtc[index % regs_.crtc.size()];
    case VgaFile::kGraphics:
      return regs_.gc[index % regs_.gc.size()];
    case VgaFile::kAttribute:
      return regs_.attr[index % regs_.attr.size()];
  }
  return 0xFF;
}

// ---------------------------------------------------------------------------------------------
// Memory

uint8_t Vga::read_mem(uint32_t addr, int64_t) {
  return memory_.read(addr);
}

void Vga::write_mem(uint32_t addr, uint8_t value, int64_t now) {
  uint32_t off;
  int plane;
  if (!memory_.map(addr, off, plane)) return;
  catch_up(now);
  memory_.write_at(off, plane, value);
}

void Vga::write_block(uint32_t addr, const uint8_t* src, uint32_t count, int64_t now) {
  catch_up(now);
  memory_.write_block(addr, src, count);
}

void Vga::fill_block(uint32_t addr, uint8_t value, uint32_t count, int64_t now) {
  catch_up(now);
  memory_.fill_block(addr, value, count);
}

void Vga::copy_block(uint32_t dst, uint32_t src, uint32_t count, int64_t now) {
  catch_up(now);
  memory_.copy_block(dst, src, count);
}

// The plane offset of a cell of the page shown: characters in plane 0, attributes in plane 1.
uint32_t Vga::text_cell_address(int row, int col) const {
  const uint32_t ma = regs_.start_address() + regs_.row_pitch() * static_cast<uint32_t>(row) +
                      static_cast<uint32_t>(col);
  return (ma << 1) & 0xFFFF;
}

uint8_t Vga::text_cell_char(int row, int col) const {
  return memory_.plane(0)[text_cell_address(row, col)];
}

uint8_t Vga::text_cell_attr(int row, int col) const {
  return memory_.plane(1)[text_cell_address(row, col)];
}

// ---------------------------------------------------------------------------------------------
// Timing and the BIOS's mode set

void Vga::retime(int64_t now) {
  catch_up(now);
  scan_.retimed(timing_.retime(regs_, now));
}

void Vga::power_on(int64_t now) {
  timing_.set_frame_start(now);
  scan_.restart();
  retime(now);
}

void Vga::blank(int64_t now) {
  catch_up(now);
  regs_.attr_address &= static_cast<uint8_t>(~attr::kAddressPaletteSource);
}

void Vga::load_mode(const VgaModeTable& t, const DacTable& dac, int64_t now) {
  catch_up(now);
  regs_.misc = t.misc;
  auto load = [](auto& file, const auto& table) {
    file.fill(0);
    std::copy(table.begin(), table.end(), file.begin());
  };
  load(regs_.seq, t.seq);
  load(regs_.crtc, t.crtc);
  load(regs_.gc, t.gc);
  load(regs_.attr, t.attr);
  regs_.attr_address = attr::kAddressPaletteSource;  // palette locked, display on
  regs_.attr_flipflop_data = false;
  dac_.reset_ports();
  retime(now);
  if (dac != dac_.entries()) {
    scan_.dac_changing();
    dac_.load(dac);
  }
}

}  // namespace pc
