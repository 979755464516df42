// The Mode X library: the VGA's unchained 256-colour mode. Pixel (x, y) of a page lives in plane
// x mod 4 at byte offset page start + y * row bytes + x / 4 of segment A000h; the map mask picks
// the planes a write reaches, and the latches copy four pixels per byte within video memory.
#include "intro/platform/modex.h"

#include "pc/api.h"

namespace intro {

namespace {

constexpr uint16_t kVideo = 0xA000;
constexpr uint16_t kSeqIndex = 0x3C4;
constexpr uint16_t kGcIndex = 0x3CE;
constexpr uint16_t kCrtcIndex = 0x3D4;
constexpr uint16_t kAttr = 0x3C0;
constexpr uint16_t kStatus = 0x3DA;
constexpr uint8_t kMapMask = 0x02;
constexpr uint8_t kGcMode = 0x05;

// CPU cycles of the library's inner loops on the reference 486 (lodsb; add si,3; stosb and the
// loop test: about 6 cycles a pixel when a bitmap is gathered plane by plane).
constexpr uint32_t kGatherCyclesPerPixel = 6;

struct State {
  uint16_t width = 0;  // pixels
  uint16_t height = 0;
  uint16_t pages = 0;
  uint16_t row_bytes = 0;  // bytes per row in each plane
  uint32_t page_size = 0;  // bytes per page in each plane (a whole plane at most)
  uint16_t active = 0;     // page that drawing goes to
};
State g;

void map_mask(uint8_t planes) {
  pc::outw(kSeqIndex, static_cast<uint16_t>(kMapMask | (planes << 8)));
}

uint16_t page_base(uint16_t page) {
  return static_cast<uint16_t>(page * g.page_size);
}

// Input status 1 bit 3: vertical retrace.
void wait_retrace_end() {
  pc::poll(kStatus, 0x08, 0x00);
}
void wait_retrace_start() {
  pc::poll(kStatus, 0x08, 0x08);
}

// The 320 x 240 register set over mode 13h: unchained, byte addressing, 480 lines.
struct CrtcValue {
  uint8_t index, value;
};
constexpr CrtcValue kMode320x240[] = {
    {0x06, 0x0D},  // vertical total: 527 lines
    {0x07, 0x3E},  // overflow
    {0x09, 0x41},  // each pixel row scanned twice
    {0x10, 0xEA},  // vertical retrace start
    {0x11, 0xAC},  // vertical retrace end; protect CR00-CR07 again
    {0x12, 0xDF},  // vertical display end: 480 lines
    {0x14, 0x00},  // no double-word addressing
    {0x15, 0xE7},  // vertical blank start
    {0x16, 0x06},  // vertical blank end
    {0x17, 0xE3},  // byte addressing
};

}  // namespace

void ResetModeX() {
  g = State{};
}

int16_t SET_VGA_MODEX(uint16_t SVM_MODE, uint16_t SVM_XSIZE, uint16_t SVM_YSIZE,
                      uint16_t SVM_PAGES) {
  const uint16_t width = static_cast<uint16_t>(SVM_XSIZE & ~7u);  // a multiple of 8
  if (SVM_MODE != 4) return 0;
  if (width < 320 || width > 1088 || SVM_YSIZE < 240 || SVM_YSIZE > 818) return 0;
  if (SVM_PAGES < 1 || SVM_PAGES > 3) return 0;
  if (static_cast<uint32_t>(width / 4) * SVM_YSIZE * SVM_PAGES > 65536) return 0;

  pc::Regs r;
  r.ax = 0x0013;
  pc::intr(0x10, r);

  pc::outw(kSeqIndex, 0x0604);  // memory mode: chain-4 off, odd/even off, extended memory
  pc::outw(kSeqIndex, 0x0100);  // synchronous reset while the clock changes
  pc::outb(0x3C2, 0xE3);        // 25.175 MHz, 480-line sync polarities
  pc::outw(kSeqIndex, 0x0300);  // restart the sequencer
  pc::outb(kCrtcIndex, 0x11);   // unprotect CR00-CR07
  const uint8_t cr11 = pc::inb(kCrtcIndex + 1);
  pc::outb(kCrtcIndex + 1, cr11 & 0x7F);
  for (const CrtcValue& v : kMode320x240)
    pc::outw(kCrtcIndex, static_cast<uint16_t>(v.index | (v.value << 8)));
  // Offset: the distance between rows in words of the byte-addressed planes.
  pc::outw(kCrtcIndex, static_cast<uint16_t>(0x13 | ((width / 8) << 8)));

  g.width = width;
  g.height = SVM_YSIZE;
  g.pages = SVM_PAGES;
  g.row_bytes = static_cast<uint16_t>(width / 4);
  g.page_size = static_cast<uint32_t>(g.row_bytes) * SVM_YSIZE;
  g.active = 0;

  // All four planes to 0, the whole 64 KiB of each.
  map_mask(0x0F);
  pc::rep_stosb(kVideo, 0x0000, 0, 0x8000);
  pc::rep_stosb(kVideo, 0x8000, 0, 0x8000);

  // Page 0 shown from its top left corner.
  pc::outw(kCrtcIndex, 0x000C);
  pc::outw(kCrtcIndex, 0x000D);
  pc::inb(kStatus);
  pc::outb(kAttr, 0x33);
  pc::outb(kAttr, 0x00);
  return -1;
}

void CLEAR_VGA_SCREEN(uint8_t CVS_COLOR) {
  map_mask(0x0F);
  const uint16_t base = page_base(g.active);
  // A page can fill a whole 64 KiB plane, longer than one string instruction counts.
  uint32_t left = g.page_size;
  uint16_t off = base;
  while (left > 0) {
    const uint16_t n = static_cast<uint16_t>(left > 0x8000 ? 0x8000 : left);
    pc::rep_stosb(kVideo, off, CVS_COLOR, n);
    off = static_cast<uint16_t>(off + n);
    left -= n;
  }
}

void LOAD_DAC_REGISTERS(const void* LDR_PALDATA, uint8_t LDR_STARTREG, uint8_t LDR_ENDREG,
                        uint16_t LDR_SYNC) {
  const auto* data = static_cast<const uint8_t*>(LDR_PALDATA);
  if (LDR_SYNC) {
    wait_retrace_end();
    wait_retrace_start();
  }
  pc::outb(0x3C8, LDR_STARTREG);
  for (int i = LDR_STARTREG; i <= LDR_ENDREG; ++i) {
    pc::outb(0x3C9, *data++);
    pc::outb(0x3C9, *data++);
    pc::outb(0x3C9, *data++);
  }
}

void READ_DAC_REGISTERS(void* RDR_PALDATA, uint8_t RDR_STARTREG, uint8_t RDR_ENDREG) {
  auto* data = static_cast<uint8_t*>(RDR_PALDATA);
  pc::outb(0x3C7, RDR_STARTREG);
  for (int i = RDR_STARTREG; i <= RDR_ENDREG; ++i) {
    *data++ = pc::inb(0x3C9);
    *data++ = pc::inb(0x3C9);
    *data++ = pc::inb(0x3C9);
  }
}

void DRAW_BITMAP(const void* DB_IMAGE, uint16_t DB_XPOS, uint16_t DB_YPOS, uint16_t DB_WIDTH,
                 uint16_t DB_HEIGHT) {
  const auto* image = static_cast<const uint8_t*>(DB_IMAGE);
  // Plane by plane: every fourth pixel of each row goes to one plane in one string write.
  uint8_t run[272];
  for (uint16_t i = 0; i < 4 && i < DB_WIDTH; ++i) {
    const uint16_t x = static_cast<uint16_t>(DB_XPOS + i);
    map_mask(static_cast<uint8_t>(1 << (x & 3)));
    const uint16_t n = static_cast<uint16_t>((DB_WIDTH - i + 3) / 4);
    for (uint16_t row = 0; row < DB_HEIGHT; ++row) {
      const uint8_t* __restrict src = image + static_cast<uint32_t>(row) * DB_WIDTH + i;
      uint8_t* __restrict dst = run;
      for (int k = 0; k < n; ++k) dst[k] = src[4 * k];
      pc::cpu(kGatherCyclesPerPixel * n);
      const uint16_t off =
          static_cast<uint16_t>(page_base(g.active) + (DB_YPOS + row) * g.row_bytes + x / 4);
      pc::rep_movsb(kVideo, off, run, n);
    }
  }
}

void FILL_BLOCK(uint16_t FB_XPOS1, uint16_t FB_YPOS1, uint16_t FB_XPOS2, uint16_t FB_YPOS2,
                uint8_t FB_COLOR) {
  uint16_t x1 = FB_XPOS1, x2 = FB_XPOS2, y1 = FB_YPOS1, y2 = FB_YPOS2;
  if (x1 > x2) {
    const uint16_t t = x1;
    x1 = x2;
    x2 = t;
  }
  if (y1 > y2) {
    const uint16_t t = y1;
    y1 = y2;
    y2 = t;
  }
  // Planes of the first and last byte of each row: the corners are inclusive.
  const uint8_t left = static_cast<uint8_t>((0x0F << (x1 & 3)) & 0x0F);
  const uint8_t right = static_cast<uint8_t>(0x0F >> (3 - (x2 & 3)));
  const uint16_t first = x1 / 4, last = x2 / 4;
  for (uint16_t y = y1; y <= y2; ++y) {
    const uint16_t row = static_cast<uint16_t>(page_base(g.active) + y * g.row_bytes);
    if (first == last) {
      map_mask(left & right);
      pc::pokeb(kVideo, static_cast<uint16_t>(row + first), FB_COLOR);
      continue;
    }
    map_mask(left);
    pc::pokeb(kVideo, static_cast<uint16_t>(row + first), FB_COLOR);
    if (last > first + 1) {
      map_mask(0x0F);
      pc::rep_stosb(kVideo, static_cast<uint16_t>(row + first + 1), FB_COLOR,
                    static_cast<uint16_t>(last - first - 1));
    }
    map_mask(right);
    pc::pokeb(kVideo, static_cast<uint16_t>(row + last), FB_COLOR);
  }
}

int16_t COPY_BITMAP(uint16_t CB_SOURCEP, uint16_t CB_X1, uint16_t CB_Y1, uint16_t CB_X2,
                    uint16_t CB_Y2, uint16_t CB_DESTP, uint16_t CB_DESTX1, uint16_t CB_DESTY1) {
  if (CB_SOURCEP >= g.pages || CB_DESTP >= g.pages) return 0;
  // A latch carries plane p back into plane p only: source and destination must share x mod 4.
  if ((CB_X1 & 3) != (CB_DESTX1 & 3)) return 0;
  const uint8_t left = static_cast<uint8_t>((0x0F << (CB_X1 & 3)) & 0x0F);
  const uint8_t right = static_cast<uint8_t>(0x0F >> (3 - (CB_X2 & 3)));
  const uint16_t first = CB_X1 / 4, last = CB_X2 / 4;
  const uint16_t dfirst = CB_DESTX1 / 4;
  pc::outw(kGcIndex, static_cast<uint16_t>(kGcMode | (0x41 << 8)));  // write mode 1: latches
  // Top row first, so a block moved up within a page reads each row before it is overwritten.
  for (uint16_t r = 0; r <= CB_Y2 - CB_Y1; ++r) {
    const uint16_t src = static_cast<uint16_t>(page_base(CB_SOURCEP) + (CB_Y1 + r) * g.row_bytes);
    const uint16_t dst = static_cast<uint16_t>(page_base(CB_DESTP) + (CB_DESTY1 + r) * g.row_bytes);
    if (first == last) {
      map_mask(left & right);
      pc::rep_movsb_video(kVideo, static_cast<uint16_t>(dst + dfirst),
                          static_cast<uint16_t>(src + first), 1);
      continue;
    }
    map_mask(left);
    pc::rep_movsb_video(kVideo, static_cast<uint16_t>(dst + dfirst),
                        static_cast<uint16_t>(src + first), 1);
    if (last > first + 1) {
      map_mask(0x0F);
      pc::rep_movsb_video(kVideo, static_cast<uint16_t>(dst + dfirst + 1),
                          static_cast<uint16_t>(src + first + 1),
                          static_cast<uint16_t>(last - first - 1));
    }
    map_mask(right);
    pc::rep_movsb_video(kVideo, static_cast<uint16_t>(dst + dfirst + (last - first)),
                        static_cast<uint16_t>(src + last), 1);
  }
  pc::outw(kGcIndex, static_cast<uint16_t>(kGcMode | (0x40 << 8)));  // back to write mode 0
  return -1;
}

void SET_WINDOW(uint16_t SW_PAGE, uint16_t SW_XPOS, uint16_t SW_YPOS) {
  if (SW_PAGE >= g.pages || SW_XPOS > g.width - 320) return;
  // The CRTC takes a new start address at the next retrace: write it while the beam draws.
  wait_retrace_end();
  const uint16_t start =
      static_cast<uint16_t>(page_base(SW_PAGE) + SW_YPOS * g.row_bytes + SW_XPOS / 4);
  pc::outw(kCrtcIndex, static_cast<uint16_t>(0x0C | (start & 0xFF00)));
  pc::outw(kCrtcIndex, static_cast<uint16_t>(0x0D | (start << 8)));
  wait_retrace_start();
  // The pixel within the four-pixel group: pel panning, in half-pixel steps of 256 colours.
  pc::inb(kStatus);
  pc::outb(kAttr, 0x33);
  pc::outb(kAttr, static_cast<uint8_t>(2 * (SW_XPOS & 3)));
}

}  // namespace intro
