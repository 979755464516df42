// The HSC-Tracker player: plays a module from where it lies in memory on the OPL2 at the AdLib
// ports, one step of the player on every user timer tick.
//
// The module: 128 instruments of 12 bytes, an order list of 51 bytes, then patterns of 64 rows of
// 9 cells, a cell being a note byte and an effect byte.
//
//   Instrument bytes: 0 carrier 20h, 1 modulator 20h, 2 carrier 40h, 3 modulator 40h, 4 carrier
//   60h, 5 modulator 60h, 6 carrier 80h, 7 modulator 80h, 8 C0h, 9 carrier E0h, 10 modulator
//   E0h, 11 fine tune in the high nibble, added to the F-number. Bytes 2 and 3 are stored with
//   bit 7 flipped where bit 6 is set.
//   Order bytes: a pattern number; 80h + k: go on at position k; B2h or more: the end, go on at
//   position 0. Only positions 0 to 49 are played.
//   Note byte: 0 nothing; 1 to 96 a note (C sharp of block 0 upwards); 7Fh and 97 to 126 key off;
//   bit 7 set: load the instrument that the effect byte names.
//   Effect byte: 01 pattern break; 03 fade in: every channel from attenuation 3Eh up by 2 a row
//   for 31 rows; 05 and 06 rhythm mode on and off (channels 6, 7 and 8 then strike the bass drum,
//   the hi-hat and the cymbal); 1x and 2x F-number up and down by x; 6x feedback x; Ax carrier
//   attenuation 4x; Bx modulator attenuation 4x; Cx carrier attenuation 4x, and the modulator's
//   too if the operators are added; Dx go on at position x + 1; Fx x + 1 ticks a row. Others do
//   nothing.
//
// All state lies in one struct; the module is only read. Freestanding code: no library, no heap,
// no floating point, nothing run before the program starts.
#include "intro/platform/hscplayer.h"

#include "pc/api.h"

namespace intro {

namespace {

constexpr uint16_t kIndexPort = 0x388;  // write: register index; read: status
constexpr uint16_t kDataPort = 0x389;

// After an index write the chip wants 3.3 us, after a data write 23 us, before the next access.
// A status read on the ISA bus takes about 1 us, so 4 and 23 reads of 388h make the pauses.
constexpr int kIndexDelayReads = 4;
constexpr int kDataDelayReads = 23;
// Timer 1 preset FFh overflows after 80 us; 100 status reads wait longer than that.
constexpr int kTimerWaitReads = 100;

constexpr int kChannels = 9;
constexpr int kRows = 64;
constexpr int kPositions = 50;  // the order list's last byte is never played
constexpr uint16_t kOrderList = 128 * 12;
constexpr uint16_t kPatterns = kOrderList + 51;
constexpr uint16_t kPatternBytes = kRows * kChannels * 2;

// Each channel's modulator; its carrier is three operators on.
constexpr uint8_t kModulator[kChannels] = {0x00, 0x01, 0x02, 0x08, 0x09, 0x0A, 0x10, 0x11, 0x12};

// The F-numbers of the twelve notes of a block, from C sharp up to C.
constexpr uint16_t kFnum[12] = {363, 385, 408, 432, 458, 485, 514, 544, 577, 611, 647, 686};

// In rhythm mode channels 6, 7 and 8 play the bass drum, the hi-hat and the cymbal.
constexpr uint8_t kRhythmOn = 0x20;
constexpr uint8_t kDrum[3] = {0x10, 0x01, 0x02};

constexpr uint8_t kKeyOn = 0x20;

struct Channel {
  uint16_t instrument = 0;  // where its instrument lies in the module
  uint16_t fnum = 0;        // the note's F-number with its fine tune, moved by the slides since
  uint8_t b0 = 0;   // key, block and F-number bits 8 and 9, as the last note or slide set them
  uint8_t key = 0;  // register B0h as last written
  uint8_t level[2] = {0, 0};  // registers 40h of the modulator and the carrier as last written
};

struct State {
  const uint8_t* module = nullptr;
  pc::TickHandler previous = nullptr;
  bool playing = false;
  bool rhythm = false;
  uint8_t drums = 0;     // register BDh as the rhythm notes leave it
  uint8_t position = 0;  // in the order list
  uint8_t row = 0;
  uint8_t speed = 0;  // ticks a row
  uint8_t wait = 0;   // ticks to the next row
  uint8_t fade = 0;   // half the level the fade-in sets next; 0: no fade-in
  Channel channel[kChannels];
};
State g;

void Write(uint8_t reg, uint8_t value) {
  pc::outb(kIndexPort, reg);
  for (int i = 0; i < kIndexDelayReads; ++i) pc::inb(kIndexPort);
  pc::outb(kDataPort, value);
  for (int i = 0; i < kDataDelayReads; ++i) pc::inb(kIndexPort);
}

uint8_t Status() {
  return pc::inb(kIndexPort);
}

// The timer test: with both flags cleared the status shows no timer; timer 1, started with
// one step to go, must have raised its flag and the IRQ bit once that step is over.
bool Detect() {
  Write(0x04, 0x60);  // stop and mask both timers
  Write(0x04, 0x80);  // clear the flags (a write of its own)
  const uint8_t before = Status();
  Write(0x02, 0xFF);  // timer 1 overflows after one 80 us step
  Write(0x04, 0x21);  // start timer 1, timer 2 masked
  for (int i = 0; i < kTimerWaitReads; ++i) Status();
  const uint8_t after = Status();
  Write(0x04, 0x60);
  Write(0x04, 0x80);
  return (before & 0xE0) == 0x00 && (after & 0xE0) == 0xC0;
}

void Key(int ch, uint8_t value) {
  g.channel[ch].key = value;
  Write(static_cast<uint8_t>(0xB0 + ch), value);
}

// Operator 0 is the modulator, 1 the carrier.
void Level(int ch, int op, uint8_t value) {
  g.channel[ch].level[op] = value;
  Write(static_cast<uint8_t>(0x40 + kModulator[ch] + 3 * op), value);
}

// Every read of the module goes through here: it is read where it lies, a 16-bit offset away
// from its start.
uint8_t Module(uint16_t offset) {
  return g.module[offset];
}

// A byte of the channel's instrument.
uint8_t Instrument(int ch, int byte) {
  return Module(static_cast<uint16_t>(g.channel[ch].instrument + byte));
}

// The instrument's level byte as the chip takes it.
uint8_t LevelByte(int ch, int op) {
  const uint8_t b = Instrument(ch, 3 - op);
  return static_cast<uint8_t>(b ^ ((b & 0x40) << 1));
}

// The level's key scaling bits kept, its attenuation replaced.
uint8_t Attenuate(int ch, int op, uint8_t attenuation) {
  return static_cast<uint8_t>((LevelByte(ch, op) & 0xC0) | attenuation);
}

bool Additive(int ch) {
  return (Instrument(ch, 8) & 1) != 0;
}

// The carrier at `attenuation`; the modulator too if it is heard, else at its own level.
void Volume(int ch, uint8_t attenuation) {
  Level(ch, 1, Attenuate(ch, 1, attenuation));
  Level(ch, 0, Additive(ch) ? Attenuate(ch, 0, attenuation) : LevelByte(ch, 0));
}

// An instrument's operator registers in the order they are loaded (the levels come last), and
// the instrument byte each takes.
struct OperatorByte {
  uint8_t reg, byte;
};
constexpr OperatorByte kOperatorBytes[8] = {{0x23, 0}, {0x20, 1}, {0x63, 4}, {0x60, 5},
                                            {0x83, 6}, {0x80, 7}, {0xE3, 9}, {0xE0, 10}};

void LoadInstrument(int ch, uint8_t number) {
  g.channel[ch].instrument = static_cast<uint16_t>((number & 0x7F) * 12);
  Write(static_cast<uint8_t>(0xC0 + ch), Instrument(ch, 8));
  for (const OperatorByte& o : kOperatorBytes)
    Write(static_cast<uint8_t>(o.reg + kModulator[ch]), Instrument(ch, o.byte));
  Level(ch, 1, LevelByte(ch, 1));
  Level(ch, 0, LevelByte(ch, 0));
}

// The F-number's low byte, then B0h with its high bits over what the channel had.
void Frequency(int ch) {
  Channel& c = g.channel[ch];
  Write(static_cast<uint8_t>(0xA0 + ch), static_cast<uint8_t>(c.fnum));
  c.b0 = static_cast<uint8_t>((c.b0 & 0xFC) | (c.fnum >> 8));
  Key(ch, c.b0);
}

void Note(int ch, uint8_t note) {
  Channel& c = g.channel[ch];
  const bool drum = g.rhythm && ch >= 6;
  Key(ch, 0);
  Write(static_cast<uint8_t>(0xA0 + ch), static_cast<uint8_t>(c.fnum));
  c.b0 = static_cast<uint8_t>((drum ? 0 : kKeyOn) | ((note - 1) / 12) << 2 | (c.fnum >> 8));
  Key(ch, c.b0);
  if (!g.rhythm) return;
  if (!drum) {
    Write(0xBD, g.drums);
    return;
  }
  // The drum is struck again: its bit goes down, then up.
  const uint8_t bit = kDrum[ch - 6];
  Write(0xBD, static_cast<uint8_t>(g.drums & ~bit));
  g.drums = static_cast<uint8_t>(g.drums | kRhythmOn | bit);
  Write(0xBD, g.drums);
}

// Returns whether the row ends the pattern.
bool PlayCell(int ch, uint8_t note, uint8_t effect) {
  Channel& c = g.channel[ch];
  if (note & 0x80) {
    // Keyed off for the load; the note's bits stay, so that a slide keys it on again.
    Key(ch, 0);
    LoadInstrument(ch, effect);
    return false;
  }
  const bool pitched = note >= 1 && note <= 96;
  if (pitched) c.fnum = static_cast<uint16_t>(kFnum[(note - 1) % 12] + (Instrument(ch, 11) >> 4));

  const uint8_t x = effect & 0x0F;
  const auto attenuation = static_cast<uint8_t>(x << 2);
  bool ends = false;
  switch (effect >> 4) {
    case 0x0:
      if (effect == 0x01) ends = true;
      if (effect == 0x03) g.fade = 31;
      if (effect == 0x05) g.rhythm = true;
      if (effect == 0x06) g.rhythm = false;
      break;
    case 0x1:
    case 0x2:
      // On a note the slide adds to the new note; without one the chip takes it at once.
      c.fnum = static_cast<uint16_t>(effect < 0x20 ? c.fnum + x : c.fnum - x);
      if (note == 0) Frequency(ch);
      break;
    case 0x6:
      Write(static_cast<uint8_t>(0xC0 + ch),
            static_cast<uint8_t>((Instrument(ch, 8) & 1) | x << 1));
      break;
    case 0xA:
      Level(ch, 1, Attenuate(ch, 1, attenuation));
      break;
    case 0xB:
      Level(ch, 0, Attenuate(ch, 0, attenuation));
      break;
    case 0xC:
      Level(ch, 1, Attenuate(ch, 1, attenuation));
      if (Additive(ch)) Level(ch, 0, Attenuate(ch, 0, attenuation));
      break;
    case 0xD:
      g.position = x;  // the pattern's end moves on to the next position
      ends = true;
      break;
    case 0xF:
      g.speed = static_cast<uint8_t>(x + 1);
      break;
    default:
      break;
  }
  // The fade-in has the last word on the levels.
  if (g.fade) Volume(ch, static_cast<uint8_t>(g.fade * 2));

  if (pitched) {
    Note(ch, note);
  } else if (note != 0) {
    // Key off: a slide in the same cell has moved the F-number unheard.
    c.b0 = static_cast<uint8_t>(c.b0 & ~kKeyOn);
    Key(ch, c.b0);
  }
  return ends;
}

// Where the pattern at the current position lies, past a jump or the end of the order list; 0 if
// the jumps lead only to jumps.
uint16_t Pattern() {
  for (int hops = 0; hops <= kPositions; ++hops) {
    const uint8_t entry = Module(static_cast<uint16_t>(kOrderList + g.position));
    if (!(entry & 0x80)) return static_cast<uint16_t>(kPatterns + entry * kPatternBytes);
    const uint8_t target = entry & 0x7F;
    g.position = target < kPositions ? target : 0;
  }
  return 0;
}

void PlayRow() {
  const uint16_t pattern = Pattern();
  if (!pattern) return;
  auto cell = static_cast<uint16_t>(pattern + g.row * kChannels * 2);
  bool ends = false;
  for (int ch = 0; ch < kChannels; ++ch, cell = static_cast<uint16_t>(cell + 2))
    ends |= PlayCell(ch, Module(cell), Module(static_cast<uint16_t>(cell + 1)));
  if (++g.row == kRows || ends) {
    g.row = 0;
    if (++g.position == kPositions) g.position = 0;
  }
}

// A row on every `speed`-th tick; the fade-in a step louder after each row.
void Tick() {
  if (--g.wait) return;
  PlayRow();
  if (g.fade) --g.fade;
  g.wait = g.speed;
}

void Stop() {
  if (!g.playing) return;
  // Unhook first, so no player step runs while the chip is silenced.
  pc::set_tick_handler(g.previous);
  g.previous = nullptr;
  g.playing = false;
  for (int ch = 0; ch < kChannels; ++ch)
    Write(static_cast<uint8_t>(0xB0 + ch), g.channel[ch].key & ~kKeyOn);
  Write(0xBD, 0);  // rhythm section off
  // Fastest release and the lowest level on every operator: what still rings dies at once.
  for (int ch = 0; ch < kChannels; ++ch) {
    for (int op = 0; op < 2; ++op) {
      const uint8_t reg = static_cast<uint8_t>(kModulator[ch] + 3 * op);
      Write(static_cast<uint8_t>(0x80 + reg),
            static_cast<uint8_t>((Instrument(ch, 7 - op) & 0xF0) | 0x0F));
      Write(static_cast<uint8_t>(0x40 + reg), static_cast<uint8_t>(g.channel[ch].level[op] | 0x3F));
    }
  }
}

// The chip to power-on state, then every channel keyed off with the instrument of its number.
void Rewind() {
  for (int reg = 0x01; reg <= 0xF5; ++reg) Write(static_cast<uint8_t>(reg), 0);
  Write(0x01, 0x20);  // waveform select on
  Write(0x08, 0x80);
  Write(0xBD, 0x00);
  for (int ch = 0; ch < kChannels; ++ch) {
    Key(ch, 0);
    LoadInstrument(ch, static_cast<uint8_t>(ch));
  }
  g.speed = 2;
  g.wait = 1;
}

void Start(const pc::Regs& regs) {
  Stop();
  const auto* module = static_cast<const uint8_t*>(regs.data);
  if (!module) return;
  g = State{};
  g.module = module;
  Rewind();
  g.previous = pc::set_tick_handler(&Tick);
  g.playing = true;
}

}  // namespace

void HSCPLAYER(pc::Regs& regs) {
  switch (regs.ah()) {
    case 4:
      if (Detect()) {
        regs.flags = static_cast<uint16_t>(regs.flags & ~pc::Regs::kCarry);
      } else {
        regs.flags = static_cast<uint16_t>(regs.flags | pc::Regs::kCarry);
      }
      break;
    case 0:
      Start(regs);
      break;
    case 2:
      Stop();
      break;
    default:
      break;
  }
}

void ResetHSCPLAYER() {
  g = State{};
}

void WriteOPL2(uint8_t reg, uint8_t value) {
  Write(reg, value);
}

}  // namespace intro
