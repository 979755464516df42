// The big-font text writer: the message rises row by row through the text band near the top of
// the virtual screen, stands, rises on and vanishes, and starts again after its last row.
#include "intro/VUX.h"
#include "intro/platform/modex.h"

namespace intro {

namespace {

constexpr int16_t kRows = 27, kCols = 23;

// The message, one string per row of exactly 23 characters, set roughly in the middle.
constexpr char kMessage[kRows][kCols + 1] = {
    " - - - - V U X - - - - ",  // 0
    "VISUAL UNITY XPERIMENTS",  // 1
    " THE REAL VUX IS BACK  ",  // 2
    "  NO ONE MILLION LINE  ",  // 3
    "      MEMBER LIST      ",  // 4
    "   RELEASING QUALITY   ",  // 5
    "         UUHH          ",  // 6
    "         STUFF         ",  // 7
    "   SO HOW DO YOU LIKE  ",  // 8
    "    THE NICE ROTATING  ",  // 9
    "       OBJECTS?        ",  // 10
    " AND THE RENDERED VUX  ",  // 11
    "        OBJECT?        ",  // 12
    " THANKS TO FM FOUNDRY  ",  // 13
    " FOR THESE NICE SOUND  ",  // 14
    "       ROUTINES!       ",  // 15
    "   CREDITS: DRUMLIN    ",  // 16
    "        GREETS:        ",  // 17
    "     LAMPREY LABS      ",  // 18
    "    THE COBALT OWLS    ",  // 19
    " FERNWORK (NICE DISK!) ",  // 20
    "     VELVET GNOMES     ",  // 21
    " MOTHBALL (KEEP IT UP) ",  // 22
    "    HALFTONE HEROES    ",  // 23
    "    TEAM BUMBLEBEE     ",  // 24
    "      ALL OF VUX!!     ",  // 25
    "       (LOOPING)       ",  // 26
};

// The characters the font draws, in the order of its glyphs.
constexpr char kGlyphOrder[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ.-():<>&!?";

// Every row is exactly 23 characters and uses only the space and the font's characters.
constexpr bool message_is_well_formed() {
  for (int r = 0; r < kRows; ++r) {
    if (kMessage[r][kCols] != '\0') return false;
    for (int h = 0; h < kCols; ++h) {
      const char c = kMessage[r][h];
      bool known = c == ' ';
      for (const char* g = kGlyphOrder; *g; ++g) known = known || c == *g;
      if (!known) return false;
    }
  }
  return true;
}
static_assert(message_is_well_formed());

// The band (kBandX, kBandBottom): column h of a row starts at x = 300 + 20 h; a row rises into
// rows 20..39 from behind row 40.
constexpr int16_t kCell = 20;
static_assert(kBandX + kCell * (kCols - 1) + kGlyphWidth == kBandX + kBandWidth);
static_assert(kBandBottom - kBandTop == kCell);
constexpr int16_t kRiseSteps = 18, kStandUntil = 150, kRowSteps = 170;

}  // namespace

// The rows back to back, 23 characters each, without terminators.
#define VUX_ROW(r)                                                                                \
  kMessage[r][0], kMessage[r][1], kMessage[r][2], kMessage[r][3], kMessage[r][4], kMessage[r][5], \
      kMessage[r][6], kMessage[r][7], kMessage[r][8], kMessage[r][9], kMessage[r][10],            \
      kMessage[r][11], kMessage[r][12], kMessage[r][13], kMessage[r][14], kMessage[r][15],        \
      kMessage[r][16], kMessage[r][17], kMessage[r][18], kMessage[r][19], kMessage[r][20],        \
      kMessage[r][21], kMessage[r][22]
const char text[27 * 23] = {
    VUX_ROW(0),  VUX_ROW(1),  VUX_ROW(2),  VUX_ROW(3),  VUX_ROW(4),  VUX_ROW(5),  VUX_ROW(6),
    VUX_ROW(7),  VUX_ROW(8),  VUX_ROW(9),  VUX_ROW(10), VUX_ROW(11), VUX_ROW(12), VUX_ROW(13),
    VUX_ROW(14), VUX_ROW(15), VUX_ROW(16), VUX_ROW(17), VUX_ROW(18), VUX_ROW(19), VUX_ROW(20),
    VUX_ROW(21), VUX_ROW(22), VUX_ROW(23), VUX_ROW(24), VUX_ROW(25), VUX_ROW(26),
};
#undef VUX_ROW

const Byte* chrs[256];
int16_t wline, wpoint;

void InitChrs() {
  for (int16_t code = 0; code < 256; ++code) chrs[code] = nullptr;
  for (int16_t g = 0; kGlyphOrder[g] != '\0'; ++g)
    chrs[static_cast<Byte>(kGlyphOrder[g])] = Font[g];
}

void Writer() {
  if (wpoint < kRiseSteps + 1) {
    // Rising in: the top `wpoint` rows of each glyph, their top at row 40 - wpoint.
    const int16_t top = static_cast<int16_t>(kBandBottom - wpoint);
    for (int16_t h = 0; h < kCols; ++h) {
      const Byte c = static_cast<Byte>(text[wline * kCols + h]);
      const uint16_t x = static_cast<uint16_t>(kBandX + kCell * h);
      if (c == ' ') {
        FILL_BLOCK(x, static_cast<uint16_t>(top), static_cast<uint16_t>(x + kCell),
                   static_cast<uint16_t>(kBandBottom), 0);
      } else {
        DRAW_BITMAP(chrs[c], x, static_cast<uint16_t>(top), kGlyphWidth,
                    static_cast<uint16_t>(wpoint));
      }
    }
  } else if (wpoint > kStandUntil) {
    // Rising out: columns 300..800, rows 21..40 move up one row. Row 40 is always colour 0, so
    // twenty of these steps leave the band clean.
    COPY_BITMAP(0, 300, 21, 800, 40, 0, 300, 20);
  }
  ++wpoint;
  if (wpoint > kRowSteps) {
    wpoint = 1;
    ++wline;
  }
  if (wline > kRows - 1) wline = 0;
}

void ResetWriter() {
  wline = 0;
  wpoint = 1;
  for (const Byte*& glyph : chrs) glyph = nullptr;
}

}  // namespace intro
