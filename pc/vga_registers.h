// The VGA's ports and registers by their hardware names, and the bits of them the emulated card
// acts on.
#pragma once

#include <cstdint>

namespace pc {

// The register files, for reading a register back by its index (Machine::vga_register).
enum class VgaFile { kSequencer, kCrtc, kGraphics, kAttribute };

namespace vga {

// Ports (colour addressing: the CRTC and input status at 3Dxh).
constexpr uint16_t kAttributeAddress = 0x3C0;  // index or data, by the flip-flop; reads the index
constexpr uint16_t kAttributeDataRead = 0x3C1;
constexpr uint16_t kMiscOutputWrite = 0x3C2;
constexpr uint16_t kSequencerAddress = 0x3C4;
constexpr uint16_t kSequencerData = 0x3C5;
constexpr uint16_t kDacPelMask = 0x3C6;
constexpr uint16_t kDacReadAddress = 0x3C7;  // write: the read index; read: the DAC state
constexpr uint16_t kDacWriteAddress = 0x3C8;
constexpr uint16_t kDacData = 0x3C9;
constexpr uint16_t kMiscOutputRead = 0x3CC;
constexpr uint16_t kGraphicsAddress = 0x3CE;
constexpr uint16_t kGraphicsData = 0x3CF;
constexpr uint16_t kCrtcAddress = 0x3D4;
constexpr uint16_t kCrtcData = 0x3D5;
constexpr uint16_t kInputStatus1 = 0x3DA;
// Every port the card decodes lies in 3B0h-3DFh.
constexpr uint16_t kFirstPort = 0x3B0, kLastPort = 0x3DF;

// Miscellaneous output: bits 3-2 select the dot clock (00 25.175 MHz, 01 28.322 MHz).
constexpr int kMiscClockShift = 2;

// Input status 1.
constexpr uint8_t kStatusDisplayDisabled = 0x01;  // the beam is outside the active picture
constexpr uint8_t kStatusVerticalRetrace = 0x08;

// Sequencer.
namespace seq {
constexpr uint8_t kReset = 0x00;
constexpr uint8_t kClockingMode = 0x01;  // bit 0: 8-dot characters (else 9)
constexpr uint8_t kMapMask = 0x02;       // bits 3-0: the planes a CPU write reaches
constexpr uint8_t kCharacterMapSelect = 0x03;
constexpr uint8_t kMemoryMode = 0x04;
constexpr int kCount = 8;
constexpr uint8_t kClocking8Dots = 0x01;
constexpr uint8_t kMemoryOddEvenDisable = 0x04;
constexpr uint8_t kMemoryChain4 = 0x08;
}  // namespace seq

// CRT controller.
namespace crtc {
constexpr uint8_t kHorizontalTotal = 0x00;
constexpr uint8_t kHorizontalDisplayEnd = 0x01;
constexpr uint8_t kVerticalTotal = 0x06;
constexpr uint8_t kOverflow = 0x07;
constexpr uint8_t kMaximumScanLine = 0x09;  // bits 4-0: scan lines a row - 1; bit 7: doubling
constexpr uint8_t kCursorStart = 0x0A;      // bit 5: cursor off
constexpr uint8_t kCursorEnd = 0x0B;
constexpr uint8_t kStartAddressHigh = 0x0C;
constexpr uint8_t kStartAddressLow = 0x0D;
constexpr uint8_t kCursorLocationHigh = 0x0E;
constexpr uint8_t kCursorLocationLow = 0x0F;
constexpr uint8_t kVerticalRetraceStart = 0x10;
constexpr uint8_t kVerticalRetraceEnd = 0x11;  // bits 3-0: end; bit 7: CR00-CR07 protected
constexpr uint8_t kVerticalDisplayEnd = 0x12;
constexpr uint8_t kOffset = 0x13;             // words (two addresses) from one row to the next
constexpr uint8_t kUnderlineLocation = 0x14;  // bits 4-0: the underline's scan line
constexpr uint8_t kModeControl = 0x17;
constexpr uint8_t kLineCompare = 0x18;
constexpr int kCount = 32;
constexpr uint8_t kScanDoubling = 0x80;
constexpr uint8_t kCursorOff = 0x20;
constexpr uint8_t kProtect = 0x80;
constexpr uint8_t kOverflowLineCompare8 = 0x10;
constexpr uint8_t kUnderlineDoubleWord = 0x40;
constexpr uint8_t kModeAddressWrap = 0x20;  // word mode: address bit 15 (else 13) into bit 0
constexpr uint8_t kModeByte = 0x40;         // byte addressing (else word)
}  // namespace crtc

// Graphics controller.
namespace gc {
constexpr uint8_t kSetReset = 0x00;
constexpr uint8_t kEnableSetReset = 0x01;
constexpr uint8_t kColorCompare = 0x02;
constexpr uint8_t kDataRotate = 0x03;  // bits 2-0: rotate count; bits 4-3: logic function
constexpr uint8_t kReadMapSelect = 0x04;
constexpr uint8_t kGraphicsMode = 0x05;   // bits 1-0: write mode
constexpr uint8_t kMiscellaneous = 0x06;  // bits 3-2: the CPU's memory window
constexpr uint8_t kColorDontCare = 0x07;
constexpr uint8_t kBitMask = 0x08;
constexpr int kCount = 16;
}  // namespace gc

// Attribute controller.
namespace attr {
constexpr uint8_t kPalette0 = 0x00;  // 00h-0Fh: the sixteen palette registers
constexpr uint8_t kModeControl = 0x10;
constexpr uint8_t kOverscanColor = 0x11;
constexpr uint8_t kColorPlaneEnable = 0x12;
constexpr uint8_t kHorizontalPelPanning = 0x13;
constexpr uint8_t kColorSelect = 0x14;
constexpr int kCount = 32;
// The address register's bit 5: the palette is locked and the screen shows the picture (clear:
// the palette is open for loading and the screen shows the overscan colour).
constexpr uint8_t kAddressPaletteSource = 0x20;
constexpr uint8_t kModeGraphics = 0x01;
constexpr uint8_t kModeLineGraphics = 0x04;  // the ninth dot of C0h-DFh repeats the eighth
constexpr uint8_t kModeBlink = 0x08;
constexpr uint8_t kModePelWidth = 0x40;   // 256 colours: two dots a pixel
constexpr uint8_t kModeP54Select = 0x80;  // colour select bits 1-0 give palette bits 5-4
}  // namespace attr

}  // namespace vga
}  // namespace pc
