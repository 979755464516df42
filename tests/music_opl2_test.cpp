// The emulated OPL2: its timers and status register as a YM3812 has them, and sound synthesised
// by sample count from the machine's clock.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

extern "C" {
#include <adplug/nukedopl.h>
}

#include "pc/cost.h"
#include "pc/opl2.h"
#include "tests/harness.h"

namespace {

constexpr int64_t kUs = 1'000'000;  // picoseconds
constexpr int64_t kSecond = pc::cost::kPicosecondsPerSecond;

struct Write {
  uint8_t reg, value;
  int64_t at_us;
};

void write_reg(pc::Opl2& chip, uint8_t reg, uint8_t value, int64_t at) {
  chip.write_port(0x388, reg, at);
  chip.write_port(0x389, value, at);
}

TEST(Opl2Timers, StatusFollowsTheTimersAsOnAYm3812) {
  struct Case {
    const char* what;
    std::vector<Write> writes;
    int64_t read_at_us;
    uint8_t status;
  };
  const std::vector<Case> cases = {
      {"idle", {}, 0, 0x06},
      {"timer 1, one step to go, not yet over", {{0x02, 0xFF, 0}, {0x04, 0x21, 0}}, 79, 0x06},
      {"timer 1 overflows after 80 us", {{0x02, 0xFF, 0}, {0x04, 0x21, 0}}, 80, 0xC6},
      {"timer 1 from 0: 256 steps", {{0x02, 0x00, 0}, {0x04, 0x01, 0}}, 20479, 0x06},
      {"timer 1 from 0 over", {{0x02, 0x00, 0}, {0x04, 0x01, 0}}, 20480, 0xC6},
      {"timer 2 steps are 320 us", {{0x03, 0xFF, 0}, {0x04, 0x42, 0}}, 319, 0x06},
      {"timer 2 over", {{0x03, 0xFF, 0}, {0x04, 0x42, 0}}, 320, 0xA6},
      {"both over", {{0x02, 0xFF, 0}, {0x03, 0xFF, 0}, {0x04, 0x03, 0}}, 400, 0xE6},
      {"a masked timer raises no flag", {{0x02, 0xFF, 0}, {0x04, 0x41, 0}}, 1000, 0x06},
      {"the flag stays up", {{0x02, 0xFF, 0}, {0x04, 0x21, 0}}, 100000, 0xC6},
      {"reset clears the flags", {{0x02, 0xFF, 0}, {0x04, 0x21, 0}, {0x04, 0x80, 100}}, 101, 0x06},
      {"a running timer reloads its preset and overflows again",
       {{0x02, 0xFF, 0}, {0x04, 0x21, 0}, {0x04, 0x80, 100}},
       160,
       0xC6},
      {"a reset write ignores its other bits", {{0x02, 0xFF, 0}, {0x04, 0x81, 0}}, 1000, 0x06},
      {"a stopped timer does not overflow",
       {{0x02, 0xFF, 0}, {0x04, 0x21, 0}, {0x04, 0x20, 40}},
       1000,
       0x06},
      {"start while running does not restart the count",
       {{0x02, 0xFF, 0}, {0x04, 0x21, 0}, {0x04, 0x21, 60}},
       80,
       0xC6},
      {"the classic detection ends with everything cleared",
       {{0x04, 0x60, 0},
        {0x04, 0x80, 1},
        {0x02, 0xFF, 2},
        {0x04, 0x21, 3},
        {0x04, 0x60, 200},
        {0x04, 0x80, 201}},
       202,
       0x06},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    pc::Opl2 chip(44100);
    for (const Write& w : c.writes) write_reg(chip, w.reg, w.value, w.at_us * kUs);
    EXPECT_EQ(chip.read_port(0x388, c.read_at_us * kUs), c.status);
  }
}

TEST(Opl2Ports, DataPortReadsFfAndAnEmptySocketAnswersNothing) {
  pc::Opl2 chip(44100);
  EXPECT_EQ(chip.read_port(0x389, 0), 0xFF);
  EXPECT_TRUE(chip.present());

  auto socket = pc::Opl2::empty_socket(44100);
  EXPECT_FALSE(socket->present());
  write_reg(*socket, 0x02, 0xFF, 0);
  write_reg(*socket, 0x04, 0x21, 0);
  EXPECT_EQ(socket->read_port(0x388, 0), 0xFF);
  EXPECT_EQ(socket->read_port(0x388, 1000 * kUs), 0xFF);
  EXPECT_EQ(socket->read_port(0x389, 1000 * kUs), 0xFF);
  std::vector<int16_t> out;
  socket->take(out, kSecond / 2);
  EXPECT_EQ(out.size(), 2u * 22050);
  for (int16_t s : out) ASSERT_EQ(s, 0);
}

// A held sine on channel 0 (both operators at full level, additive).
void key_sine(pc::Opl2& chip, int64_t at) {
  const Write regs[] = {{0x20, 0x21, 0}, {0x23, 0x21, 0}, {0x40, 0x00, 0}, {0x43, 0x00, 0},
                        {0x60, 0xF0, 0}, {0x63, 0xF0, 0}, {0x80, 0x0F, 0}, {0x83, 0x0F, 0},
                        {0xC0, 0x01, 0}, {0xA0, 0x41, 0}};
  for (const Write& w : regs) write_reg(chip, w.reg, w.value, at);
  write_reg(chip, 0xB0, 0x32, at);  // key on, block 4: about 440 Hz
}

TEST(Opl2Sound, ANoteSoundsFromTheSampleOfItsKeyOnWrite) {
  for (const uint32_t rate : {44100u, 48000u, 22050u}) {
    SCOPED_TRACE(rate);
    pc::Opl2 chip(rate);
    const int64_t key_at = kSecond / 4;
    key_sine(chip, key_at);
    std::vector<int16_t> out;
    chip.take(out, kSecond / 2);
    ASSERT_EQ(out.size(), 2u * (rate / 2));
    const size_t onset = rate / 4;
    for (size_t i = 0; i < 2 * onset; ++i) ASSERT_EQ(out[i], 0) << "frame " << i / 2;
    // The core takes its register writes a few of its own samples (at 49716 Hz) late.
    int loud = 0;
    for (size_t i = 2 * onset; i < 2 * (onset + rate / 500); ++i) loud += std::abs(out[i]) > 100;
    EXPECT_GT(loud, 0) << "no sound within 2 ms of the key-on";
    EXPECT_EQ(chip.frames(), static_cast<int64_t>(rate / 2));
  }
}

TEST(Opl2Sound, AListenerThatComesLaterHearsTheNextNoteOnItsSample) {
  // Long unheard, with many register writes: none of them may hold up the sound that follows.
  pc::Opl2 chip(44100);
  chip.set_listened(false);
  for (int i = 0; i < 3000; ++i)
    write_reg(chip, 0x40, static_cast<uint8_t>(i & 0x3F), i * 300 * kUs);
  write_reg(chip, 0x40, 0x00, kSecond);
  std::vector<int16_t> out;
  chip.take(out, kSecond);
  EXPECT_TRUE(out.empty());
  chip.set_listened(true);
  key_sine(chip, kSecond + 10'000 * kUs);
  chip.take(out, kSecond + 100'000 * kUs);
  ASSERT_EQ(out.size(), 2u * 4410);
  const size_t onset = 441;  // 10 ms
  for (size_t i = 0; i < 2 * onset; ++i) ASSERT_EQ(out[i], 0) << "frame " << i / 2;
  int loud = 0;
  for (size_t i = 2 * onset; i < 2 * (onset + 44100 / 500); ++i) loud += std::abs(out[i]) > 100;
  EXPECT_GT(loud, 0) << "no sound within 2 ms of the key-on";
}

TEST(Opl2Sound, TakesAddUpToTheClockWithoutDrift) {
  pc::Opl2 chip(44100);
  std::vector<int16_t> out;
  size_t total = 0;
  // Takes at uneven moments, as a frontend calling at each displayed frame would.
  int64_t t = 0;
  for (int i = 0; i < 250; ++i) {
    t += 14'268'473'251 + (i % 7) * 1'000'003;
    out.clear();
    chip.take(out, t);
    total += out.size() / 2;
  }
  const auto due = static_cast<size_t>(static_cast<pc::i128>(t) * 44100 / kSecond);
  EXPECT_EQ(total, due);
}

// The sound core run without a pause, every frame computed, a register write taken at the frame
// where the machine's OPL2 takes it.
class Unpaused {
 public:
  explicit Unpaused(uint32_t rate) : rate_(rate) { OPL3_Reset(&chip_, rate); }
  void write(uint8_t reg, uint8_t value, int64_t at) {
    run_to(at);
    OPL3_WriteRegBuffered(&chip_, reg, value);
  }
  void run_to(int64_t at) {
    const auto due = static_cast<int64_t>(static_cast<pc::i128>(at) * rate_ / kSecond);
    const size_t from = samples.size();
    samples.resize(from + 2 * static_cast<size_t>(due - frames_));
    OPL3_GenerateStream(&chip_, samples.data() + from, static_cast<uint32_t>(due - frames_));
    frames_ = due;
  }
  std::vector<int16_t> samples;

 private:
  opl3_chip chip_{};
  uint32_t rate_;
  int64_t frames_ = 0;
};

TEST(Opl2Sound, SilenceAtRestIsWhatTheCoreMakesAndLeavesItsLaterSoundAsItWas) {
  constexpr int64_t kMs = 1000 * kUs;
  // Rests from power-on and after notes, each followed by sound that depends on what the core
  // counted through the rest: tremolo and vibrato (its timer), the rhythm section (its noise).
  const std::vector<Write> writes = {
      // Channel 0 with tremolo and vibrato at their deeper settings, a fast release.
      {0xBD, 0xC0, 2000},
      {0x20, 0xE1, 2000},
      {0x23, 0xE1, 2000},
      {0x40, 0x10, 2000},
      {0x43, 0x00, 2000},
      {0x60, 0xF4, 2000},
      {0x63, 0xF4, 2000},
      {0x80, 0x0F, 2000},
      {0x83, 0x0F, 2000},
      {0xC0, 0x06, 2000},
      {0xA0, 0x57, 2000},
      {0xB0, 0x2D, 2000},
      {0xB0, 0x0D, 2300},
      // Keyed again at no frequency, which puts its phase back to the start, and let go: the
      // core comes to rest.
      {0xA0, 0x00, 2400},
      {0xB0, 0x20, 2400},
      {0xB0, 0x00, 2450},
      {0xA0, 0x57, 4000},
      {0xB0, 0x2D, 4000},
      {0xB0, 0x0D, 4300},
      {0xA0, 0x00, 4400},
      {0xB0, 0x20, 4400},
      {0xB0, 0x00, 4450},
      // The hi-hat (channel 7's first operator), whose phase takes the noise.
      {0x31, 0x01, 6000},
      {0x51, 0x00, 6000},
      {0x71, 0xF4, 6000},
      {0x91, 0x0F, 6000},
      {0x34, 0x01, 6000},
      {0x74, 0xF4, 6000},
      {0x94, 0x0F, 6000},
      {0xA7, 0x40, 6000},
      {0xB7, 0x0A, 6000},
      {0xBD, 0xE1, 6000},
      {0xBD, 0xC0, 6300},
      {0xB7, 0x00, 6400},
      {0xA7, 0x00, 6400},
      {0xBD, 0x00, 6400},
  };
  constexpr int64_t kEnd = 7000 * kMs;
  for (const uint32_t rate : {44100u, 48000u}) {
    SCOPED_TRACE(rate);
    pc::Opl2 chip(rate);
    Unpaused unpaused(rate);
    std::vector<int16_t> out;
    size_t next = 0;
    // Taken at every displayed frame, as the runner takes it.
    for (int64_t t = 0; t < kEnd; t += 16'743'000'000) {
      for (; next < writes.size() && writes[next].at_us * kUs <= t; ++next) {
        const Write& w = writes[next];
        write_reg(chip, w.reg, w.value, w.at_us * kMs);
        unpaused.write(w.reg, w.value, w.at_us * kMs);
      }
      chip.take(out, t);
    }
    chip.take(out, kEnd);
    unpaused.run_to(kEnd);
    ASSERT_EQ(out.size(), unpaused.samples.size());
    for (size_t i = 0; i < out.size(); ++i) {
      ASSERT_EQ(out[i], unpaused.samples[i]) << "at frame " << i / 2;
    }
    // The rests from power-on and after the two notes (4.5 s of the 5) were not computed.
    EXPECT_LT(chip.frames_computed(), chip.frames() - 9 * static_cast<int64_t>(rate) / 2);
    EXPECT_GT(chip.frames_computed(), 0);
  }
}

TEST(Opl2Machine, PortsAndSoundWithAndWithoutAChip) {
  for (const bool with_chip : {true, false}) {
    SCOPED_TRACE(with_chip);
    pc::Machine m({.time_of_day = 0, .opl2 = with_chip});
    uint8_t idle = 0, data = 0;
    testing_pc::run_on(m, [&] {
      idle = pc::inb(0x388);
      data = pc::inb(0x389);
      pc::outb(0x388, 0x04);  // written to nothing without a chip
      pc::outb(0x389, 0x80);
      return 0;
    });
    EXPECT_EQ(idle, with_chip ? 0x06 : 0xFF);
    EXPECT_EQ(data, 0xFF);
    std::vector<int16_t> out;
    m.take_samples(out);
    const auto due = static_cast<size_t>(static_cast<pc::i128>(m.now_ps()) * 44100 / kSecond);
    EXPECT_EQ(out.size(), 2 * due);
    for (int16_t s : out) ASSERT_EQ(s, 0);
  }
}

}  // namespace
