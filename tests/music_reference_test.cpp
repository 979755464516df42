// The project's HSC-Tracker player against AdPlug's: both run on fresh machines, from detection
// through start and many timer ticks to stop, and the chip must see the same register writes, in
// the same order, in the same ticks, at the same moments.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <random>
#include <string>
#include <vector>

#include "intro/VUX.h"
#include "intro/platform/hscplayer.h"
#include "pc/api.h"
#include "tests/harness.h"
#include "tests/hsc_reference.h"

namespace {

// A module built in the test: 128 instruments, the order list, the patterns it names.
class Module {
 public:
  Module() : bytes_(kPatterns, 0) {
    for (int i = 0; i < 51; ++i) bytes_[kOrders + i] = 0xFF;
    // Instrument n: a plain tone at its own levels, so that every load and level write tells
    // which instrument and which operator it came from.
    for (int n = 0; n < 128; ++n) {
      tone(n, static_cast<uint8_t>(n % 64), static_cast<uint8_t>(0x80 | n % 64),
           static_cast<uint8_t>(n % 8 * 2));
    }
    order({0});
  }

  Module& ins(int n, std::initializer_list<uint8_t> bytes) {
    int i = 0;
    for (uint8_t b : bytes) bytes_[n * 12 + i++] = b;
    return *this;
  }
  // Instrument n as a plain tone: the carrier's and the modulator's 40h bytes, the C0h byte
  // (feedback and connection) and the fine tune.
  Module& tone(int n, uint8_t carrier_level, uint8_t modulator_level, uint8_t c0,
               uint8_t fine = 0) {
    return ins(
        n, {0x21, 0x01, carrier_level, modulator_level, 0xF2, 0xE3, 0x54, 0x65, c0, 0, 0, fine});
  }
  // The order list from position 0; the rest stays FFh, the end.
  Module& order(std::initializer_list<uint8_t> entries) {
    int i = 0;
    for (uint8_t e : entries) bytes_[kOrders + i++] = e;
    return *this;
  }
  Module& byte(int offset, uint8_t value) {
    bytes_[offset] = value;
    return *this;
  }
  Module& position(int i, uint8_t entry) {
    bytes_[kOrders + i] = entry;
    return *this;
  }
  Module& cell(int pattern, int row, int channel, uint8_t note, uint8_t effect) {
    const size_t at = kPatterns + pattern * kPatternBytes + (row * 9 + channel) * 2;
    if (bytes_.size() < kPatterns + (pattern + 1) * kPatternBytes)
      bytes_.resize(kPatterns + (pattern + 1) * kPatternBytes, 0);
    bytes_[at] = note;
    bytes_[at + 1] = effect;
    return *this;
  }
  // Every pattern the order list names is there, if empty.
  const std::vector<uint8_t>& bytes() {
    int patterns = 1;
    for (int i = 0; i < 51; ++i)
      if (bytes_[kOrders + i] < 0x80) patterns = std::max(patterns, bytes_[kOrders + i] + 1);
    if (bytes_.size() < kPatterns + patterns * kPatternBytes)
      bytes_.resize(kPatterns + patterns * kPatternBytes, 0);
    return bytes_;
  }

 private:
  static constexpr size_t kOrders = 128 * 12;
  static constexpr size_t kPatterns = kOrders + 51;
  static constexpr size_t kPatternBytes = 64 * 9 * 2;
  std::vector<uint8_t> bytes_;
};

struct Write {
  uint64_t tick;  // timer ticks since power-on when the chip took it
  int64_t at;     // emulated picoseconds
  uint8_t reg, value;
  bool operator==(const Write&) const = default;
};

std::string Show(const Write& w) {
  char s[64];
  std::snprintf(s, sizeof s, "tick %llu: %02X=%02X at %lld ps",
                static_cast<unsigned long long>(w.tick), w.reg, w.value,
                static_cast<long long>(w.at));
  return s;
}

struct Player {
  void (*call)(pc::Regs&);
  void (*reset)();
};
const Player kOurs = {&intro::HSCPLAYER, &intro::ResetHSCPLAYER};
const Player kAdPlug = {&hsc_reference::HSCPLAYER, &hsc_reference::ResetHSCPLAYER};

void Call(const Player& player, uint8_t ah, const void* module = nullptr) {
  pc::Regs r;
  r.set_ah(ah);
  r.data = module;
  player.call(r);
}

// On a fresh machine, as the intro uses the player: detect, start, `ticks` timer ticks of play,
// stop, and a second with the chip left alone.
std::vector<Write> Record(const Player& player, const std::vector<uint8_t>& module, int ticks) {
  pc::Machine m({.time_of_day = 0, .sound_output = false});
  std::vector<Write> writes;
  m.set_opl2_write_log([&](uint8_t reg, uint8_t value, int64_t now) {
    writes.push_back({m.timer_ticks(), now, reg, value});
  });
  player.reset();
  testing_pc::run_on(m, [&] {
    Call(player, 4);
    Call(player, 0, module.data());
    const uint64_t until = m.timer_ticks() + static_cast<uint64_t>(ticks);
    while (m.timer_ticks() < until) {
      pc::cpu(100'000);
      pc::inb(0x61);
    }
    Call(player, 2);
    const uint64_t after = m.timer_ticks() + 18;
    while (m.timer_ticks() < after) {
      pc::cpu(100'000);
      pc::inb(0x61);
    }
    return 0;
  });
  player.reset();
  return writes;
}

// Both streams, write by write; the first difference with the writes around it. Returns the
// number of writes compared.
size_t ExpectSameStream(const std::vector<uint8_t>& module, int ticks) {
  const std::vector<Write> ours = Record(kOurs, module, ticks);
  const std::vector<Write> ref = Record(kAdPlug, module, ticks);
  size_t i = 0;
  while (i < ours.size() && i < ref.size() && ours[i] == ref[i]) ++i;
  if (i == ours.size() && i == ref.size()) return i;
  std::string context;
  for (size_t k = i >= 4 ? i - 4 : 0; k < i + 4; ++k) {
    context += "\n  #" + std::to_string(k) +
               "  ours: " + (k < ours.size() ? Show(ours[k]) : "(none)") +
               "   AdPlug: " + (k < ref.size() ? Show(ref[k]) : "(none)");
  }
  ADD_FAILURE() << "the streams part at write " << i << " of " << ref.size() << " (ours has "
                << ours.size() << ")" << context;
  return 0;
}

TEST(HscPlayerAgainstAdPlug, TheIntroModuleOverTwoLoops) {
  // One pass of the song is 13 positions of 64 rows at two ticks a row.
  const std::vector<uint8_t> module(intro::music, intro::music + intro::music_size);
  const size_t writes = ExpectSameStream(module, 2 * 1664 + 200);
  EXPECT_GT(writes, 12000u);
  std::printf("  the same %zu writes\n", writes);
}

// Notes over the range, with fine tune and key off; every channel; notes beyond the table.
Module Notes() {
  Module m;
  m.tone(0, 0x10, 0x20, 0x01, 0x00);
  m.tone(1, 0x10, 0x20, 0x00, 0x70);
  m.tone(2, 0x10, 0x20, 0x00, 0xFF);
  for (int row = 0; row < 64; ++row) {
    for (int ch = 0; ch < 9; ++ch) {
      const int n = (row * 9 + ch) * 5 % 97;  // 0 to 96
      m.cell(0, row, ch, static_cast<uint8_t>(n), 0);
    }
  }
  m.cell(0, 5, 0, 0x7F, 0).cell(0, 6, 0, 0x7F, 0);  // key off twice
  m.cell(0, 7, 4, 0x7F, 0);                         // key off on a channel just keyed
  m.cell(0, 9, 1, 97, 0).cell(0, 10, 1, 0x7E, 0).cell(0, 11, 2, 0x70, 0);
  return m;
}

// Instrument loads: on their own, before notes, in every channel; the note byte's low bits
// beside the instrument bit.
Module Instruments() {
  Module m;
  m.ins(5, {0x31, 0x32, 0x4F, 0xC9, 0xA1, 0xB2, 0xC3, 0xD4, 0x0B, 0x01, 0x02, 0x50});
  m.ins(6, {0x12, 0x13, 0x7F, 0x3F, 0xF0, 0x0F, 0x1E, 0xE1, 0x06, 0x03, 0x01, 0xA0});
  for (int ch = 0; ch < 9; ++ch) {
    m.cell(0, 0, ch, static_cast<uint8_t>(12 + ch * 7), 0);
    m.cell(0, 2, ch, 0x80, static_cast<uint8_t>(5 + ch % 2));
    m.cell(0, 3, ch, static_cast<uint8_t>(30 + ch), 0);
    m.cell(0, 5, ch, static_cast<uint8_t>(0x80 | ch), static_cast<uint8_t>(100 + ch));
    m.cell(0, 6, ch, 0x7F, 0);  // key off right after a load
    m.cell(0, 8, ch, 0x80, static_cast<uint8_t>(ch));
    m.cell(0, 9 + ch, ch, 0, 0x12);  // a slide after the load keys the note on again
  }
  return m;
}

// Slides: up and down, across the F-number's 8-bit and 10-bit bounds and below zero, on notes,
// on key off, and after an instrument load.
Module Slides() {
  Module m;
  m.order({0, 1});
  for (int row = 0; row < 64; ++row) {
    m.cell(0, row, 0, row == 0 ? 96 : 0, 0x1F);                 // past 3FFh into the block bits
    m.cell(0, row, 1, row == 0 ? 1 : 0, 0x2F);                  // below zero
    m.cell(0, row, 2, row % 8 == 0 ? 50 : 0, 0x13);             // a note on a slide row
    m.cell(0, row, 3, row % 5 == 0 ? 0x7F : 0, 0x21);           // slides through key off
    m.cell(0, row, 4, row % 6 ? 0 : 0x80, row % 6 ? 0x14 : 4);  // loads between the slides
    m.cell(1, row, 0, 0, 0x2F);                                 // and back down through zero
    m.cell(1, row, 1, row % 20 == 10 ? 0x7F : 0, 0x1F);         // up again, keyed off on the way
    m.cell(1, row, 2, 0, row % 2 ? 0x10 : 0x20);                // slides of zero
  }
  return m;
}

// Levels: carrier, modulator, both; with FM and additive instruments, key scaling bits kept;
// on notes, on key off; cleared by an instrument load.
Module Levels() {
  Module m;
  m.tone(0, 0x4F, 0x8A, 0x00);  // FM
  m.tone(1, 0xC5, 0x7A, 0x01);  // additive
  for (int ch = 0; ch < 9; ++ch) m.cell(0, 0, ch, 0x80, static_cast<uint8_t>(ch % 2));
  const uint8_t effects[] = {0xA0, 0xA7, 0xAF, 0xB0, 0xB9, 0xBF, 0xC0, 0xC3, 0xCF};
  for (int row = 1; row < 64; ++row) {
    for (int ch = 0; ch < 9; ++ch) {
      const uint8_t e = effects[(row + ch) % 9];
      const uint8_t note = row % 7 == 0 ? 0x7F : row % 3 == 0 ? static_cast<uint8_t>(20 + row) : 0;
      m.cell(0, row, ch, note, e);
    }
  }
  m.cell(0, 30, 3, 0x80, 1).cell(0, 31, 3, 0, 0);  // a load undoes the levels
  return m;
}

// Feedback 60h to 6Fh over instruments with and without the connection bit and stray high bits.
Module Feedback() {
  Module m;
  m.tone(0, 0x10, 0x20, 0xF1);
  m.tone(1, 0x10, 0x20, 0x0E);
  for (int row = 0; row < 32; ++row) {
    m.cell(0, row, 0, row % 4 == 0 ? 30 : 0, static_cast<uint8_t>(0x60 + row % 16));
    m.cell(0, row, 1, row % 3 == 0 ? 0x7F : 0, static_cast<uint8_t>(0x6F - row % 16));
  }
  return m;
}

// Speed changes: the slowest and the fastest, several in one row, taking hold from the next.
Module Speeds() {
  Module m;
  for (int row = 0; row < 64; ++row) m.cell(0, row, 0, static_cast<uint8_t>(1 + row), 0);
  m.cell(0, 1, 3, 0, 0xF0).cell(0, 5, 4, 0, 0xFF).cell(0, 6, 4, 0, 0xF3);
  m.cell(0, 9, 2, 0, 0xF7).cell(0, 9, 8, 0, 0xF1);  // the later channel wins
  m.cell(0, 20, 0, 0, 0xF1);
  return m;
}

// Pattern breaks, on the last row too; Dx, alone and with a break in the same row; jumps in the
// order list, forward and back.
Module Orders() {
  Module m;
  m.order({0, 1, 2, 0x84, 3, 2, 1, 0x81});
  for (int p = 0; p < 4; ++p)
    for (int row = 0; row < 64; ++row)
      m.cell(p, row, 0, static_cast<uint8_t>(1 + p * 20 + row % 20), 0);
  m.cell(0, 10, 4, 0, 0x01);                        // break
  m.cell(1, 63, 4, 0, 0x01);                        // break on the last row
  m.cell(1, 5, 5, 0, 0xD3).cell(1, 5, 2, 0, 0x01);  // break and Dx in one row
  m.cell(3, 3, 6, 0, 0xD0);                         // to position 1
  m.cell(2, 7, 7, 0, 0x01);
  return m;
}

// Two short patterns, then `marker` at position 2.
Module EndMarkers(uint8_t marker) {
  Module m;
  m.order({0, 1, marker});
  m.cell(0, 0, 0, 10, 0).cell(0, 2, 1, 0, 0x01);
  m.cell(1, 0, 0, 20, 0).cell(1, 4, 1, 0, 0x01);
  return m;
}

// A jump to position 49, the last one played (B1h, the highest jump). AdPlug keeps a jump only
// below the module's pattern count, so the positions jumped over name pattern 49 and make the
// module 50 patterns long (AdPlug 2.3.3 plays patterns from 25 on as empty rows, so none of them
// is played). Play goes 0, the jump, 49, and wraps to 0.
Module JumpToTheLastPosition() {
  Module m;
  m.position(0, 0).position(1, 0xB1);
  for (int i = 2; i < 51; ++i) m.position(i, 49);
  m.position(49, 1);
  m.cell(0, 0, 0, 10, 0).cell(0, 1, 1, 0, 0x01);
  m.cell(1, 0, 0, 20, 0).cell(1, 1, 1, 0, 0x01);
  return m;
}

// All 51 positions hold patterns, each played for two rows: after position 49 play wraps to 0.
Module FullOrderList() {
  Module m;
  for (int i = 0; i < 51; ++i) m.position(i, static_cast<uint8_t>(i % 3));
  for (int p = 0; p < 3; ++p)
    m.cell(p, 0, 0, static_cast<uint8_t>(10 + p), 0).cell(p, 1, 1, 0, 0x01);
  return m;
}

// The fade-in: started on different channels, again while it runs, with level effects and
// instrument loads in its rows, to its end.
Module Fade() {
  Module m;
  m.tone(1, 0xC5, 0x7A, 0x01);
  m.cell(0, 0, 0, 10, 0x03);
  for (int ch = 1; ch < 9; ++ch) m.cell(0, 0, ch, static_cast<uint8_t>(10 + ch * 3), 0);
  m.cell(0, 4, 5, 0, 0x03);                             // again, from channel 5
  m.cell(0, 6, 2, 0, 0xA3).cell(0, 6, 3, 0, 0xC4);      // levels in a fading row
  m.cell(0, 7, 1, 0x80, 1).cell(0, 8, 1, 30, 0xB5);     // a load in a fading row
  m.cell(0, 9, 4, 0x7F, 0).cell(0, 10, 4, 0x7F, 0x03);  // key off in fading rows
  m.cell(0, 50, 8, 0, 0x03);                            // near the end of the last one
  return m;
}

// Rhythm mode: on, drums struck and struck again on channels 6 to 8, melodic channels beside
// them, key off and slides on the drum channels, off again and back on.
Module Rhythm() {
  Module m;
  m.cell(0, 0, 0, 0, 0x05);
  for (int row = 1; row < 64; ++row) {
    for (int ch = 6; ch < 9; ++ch) {
      if ((row + ch) % 3 == 0) m.cell(0, row, ch, static_cast<uint8_t>(20 + ch), 0);
      if ((row + ch) % 5 == 0) m.cell(0, row, ch, 0, 0x12);
    }
    if (row % 4 == 0) m.cell(0, row, row % 6, static_cast<uint8_t>(30 + row % 6), 0);
  }
  m.cell(0, 17, 7, 0x7F, 0).cell(0, 18, 8, 0x80, 3);
  m.cell(0, 30, 2, 0, 0x06);   // off: channels 6 to 8 play notes again
  m.cell(0, 45, 8, 40, 0x05);  // on again, with a note in the same cell
  return m;
}

TEST(HscPlayerAgainstAdPlug, ModulesThatEachExerciseOneFeature) {
  struct Case {
    const char* what;
    Module module;
    int ticks;
  };
  std::vector<Case> cases = {
      {"notes, fine tune, key off", Notes(), 140},
      {"instrument loads", Instruments(), 60},
      {"slides", Slides(), 270},
      {"levels with FM and additive connection", Levels(), 140},
      {"feedback", Feedback(), 70},
      {"speed changes", Speeds(), 250},
      {"pattern break, Dx, jumps", Orders(), 1000},
      {"end marker FFh", EndMarkers(0xFF), 200},
      {"end marker B2h", EndMarkers(0xB2), 200},
      {"a jump back", EndMarkers(0x81), 200},
      {"the whole order list", FullOrderList(), 220},
      {"a jump to position 49", JumpToTheLastPosition(), 200},
      {"fade-in", Fade(), 140},
      {"rhythm mode on and off", Rhythm(), 140},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    const size_t writes = ExpectSameStream(c.module.bytes(), c.ticks);
    // More than detection, start and stop: the feature made the player write.
    EXPECT_GT(writes, ExpectSameStream(Module().bytes(), c.ticks) + 50);
    std::printf("  %s: the same %zu writes\n", c.what, writes);
  }
}

// Modules of random cells over random instruments: every kind of note and effect in any
// neighbourhood. The order list plays a few patterns, then ends (a byte from B2h up, or the FFh
// that fills the list) or jumps back; Dx and jumps land on patterns, and instrument numbers stay
// below 128, where AdPlug's reading is defined.
std::vector<uint8_t> RandomModule(uint32_t seed) {
  std::mt19937 rng(seed);
  auto below = [&](int n) { return static_cast<int>(rng() % static_cast<uint32_t>(n)); };
  Module m;
  for (int i = 0; i < 128 * 12; ++i) m.byte(i, static_cast<uint8_t>(rng()));
  const int patterns = 1 + below(3), length = 1 + below(5);
  std::vector<uint8_t> order;
  int used = 1;
  for (int i = 0; i < length; ++i) {
    order.push_back(static_cast<uint8_t>(i == 0 ? 0 : below(patterns)));
    used = std::max(used, order.back() + 1);
  }
  switch (below(3)) {
    case 0:
      order.push_back(static_cast<uint8_t>(0xB2 + below(0x4E)));
      break;
    case 1:
      order.push_back(static_cast<uint8_t>(0x80 | below(std::min(length, used))));
      break;
    default:
      break;  // the end marker FFh that fills the list
  }
  for (size_t i = 0; i < order.size(); ++i) m.position(static_cast<int>(i), order[i]);
  for (int p = 0; p < used; ++p) {
    for (int row = 0; row < 64; ++row) {
      for (int ch = 0; ch < 9; ++ch) {
        uint8_t note = 0, effect = 0;
        const int n = below(100);
        if (n < 25)
          note = static_cast<uint8_t>(1 + below(96));
        else if (n < 28)
          note = 0x7F;
        else if (n < 30)
          note = static_cast<uint8_t>(97 + below(30));
        else if (n < 34)
          note = static_cast<uint8_t>(0x80 | below(128));
        if (note & 0x80) {
          effect = static_cast<uint8_t>(below(128));
        } else if (below(3) == 0) {
          effect = static_cast<uint8_t>(rng());
          // Breaks and jumps now and then only, so that patterns play long enough to matter.
          if ((effect == 0x01 || effect >> 4 == 0xD) && below(8) != 0) effect = 0;
        }
        m.cell(p, row, ch, note, effect);
      }
    }
  }
  return m.bytes();
}

TEST(HscPlayerAgainstAdPlug, RandomModules) {
  size_t writes = 0;
  for (uint32_t seed = 1; seed <= 200; ++seed) {
    SCOPED_TRACE(seed);
    writes += ExpectSameStream(RandomModule(seed), 600);
  }
  std::printf("  the same %zu writes in all\n", writes);
}

}  // namespace
