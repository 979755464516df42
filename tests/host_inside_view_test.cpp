// The inside view: drawing it changes nothing the machine makes, and it shows what the machine
// holds (the visible window at the display start, the DAC, the FM chip's notes).
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <optional>
#include <vector>

#include "host/picture/colour.h"
#include "host/picture/inside_view.h"
#include "host/programs.h"
#include "pc/machine.h"

namespace {

using host::InsideView;
using host::Rect;

// Runs a program headless, calling `at_frame` at every displayed frame until it says stop.
class Sink : public pc::FrameSink {
 public:
  std::function<bool(pc::Machine&, const pc::Frame&)> at_frame;
  bool wants_frame(uint64_t) override { return true; }
  void on_frame(pc::Machine& m, const pc::Frame& f) override {
    if (!at_frame(m, f)) m.power_off();
  }
};

struct Chip {
  bool opl2 = true, sound = true;
};

void run(const host::ProgramInfo& program, Chip chip,
         std::function<bool(pc::Machine&, const pc::Frame&)> at_frame) {
  pc::MachineConfig config;
  config.command = program.command;
  config.time_of_day = 0;
  config.opl2 = chip.opl2;
  config.sound_output = chip.sound;
  pc::Machine m(config);
  Sink sink;
  sink.at_frame = std::move(at_frame);
  m.run(program.entry, &sink);
}

uint32_t pixel(const InsideView& v, int x, int y) {
  return v.pixels()[static_cast<size_t>(y) * InsideView::kWidth + static_cast<size_t>(x)];
}

uint32_t colour_of(const pc::DacTable& dac, int entry) {
  const size_t i = static_cast<size_t>(entry) * 3;
  return uint32_t{host::expand_dac(dac[i])} << 16 | uint32_t{host::expand_dac(dac[i + 1])} << 8 |
         host::expand_dac(dac[i + 2]);
}

// Everything a run gives out: each frame's number, time, indices and DACs, and the sound.
struct Output {
  std::vector<uint64_t> numbers;
  std::vector<int64_t> times;
  std::vector<std::vector<uint8_t>> pixels;
  std::vector<pc::DacTable> dacs;
  std::vector<std::vector<pc::Frame::DacBand>> bands;
  std::vector<int16_t> sound;
  bool operator==(const Output&) const = default;
};

Output run_with_view(const host::ProgramInfo& program, bool shown, uint64_t frames,
                     const std::function<void(pc::Machine&, uint64_t)>& input = {}) {
  Output out;
  InsideView view(program.drawn);
  std::vector<int16_t> samples;
  run(program, {}, [&](pc::Machine& m, const pc::Frame& f) {
    if (input) input(m, f.number);
    if (shown) {
      view.set_pointer(std::pair{20, 470});
      view.draw(m, f);
    }
    out.numbers.push_back(f.number);
    out.times.push_back(f.start_ps);
    out.pixels.push_back(f.pixels);
    out.dacs.push_back(f.dac);
    out.bands.push_back(f.dac_bands);
    samples.clear();
    m.take_samples(samples);
    out.sound.insert(out.sound.end(), samples.begin(), samples.end());
    return f.number < frames;
  });
  return out;
}

TEST(InsideView, FramesAndSoundAreTheSameWithTheViewShownOrHidden) {
  // The intro from the DOS prompt through its fade-out, mode change and fade-in into the writer,
  // with its music; pattern through its question into an animator, with the mouse.
  const auto pattern_input = [](pc::Machine& m, uint64_t n) {
    if (n == 5) m.key({pc::Key::kY, true});
    if (n == 6) m.key({pc::Key::kY, false});
    if (n == 20) m.mouse_button(0, true);
    if (n == 22) m.mouse_button(0, false);
    if (n > 22) m.mouse_move(static_cast<int>(n * 7 % 640), static_cast<int>(n * 3 % 200));
  };
  const Output hidden = run_with_view(host::kIntro, false, 600);
  const Output shown = run_with_view(host::kIntro, true, 600);
  ASSERT_EQ(hidden.numbers.size(), 600u);
  EXPECT_FALSE(hidden.sound.empty());
  EXPECT_TRUE(hidden == shown);
  const Output pattern_hidden = run_with_view(host::kPattern, false, 300, pattern_input);
  const Output pattern_shown = run_with_view(host::kPattern, true, 300, pattern_input);
  ASSERT_EQ(pattern_hidden.numbers.size(), 300u);
  EXPECT_TRUE(pattern_hidden == pattern_shown);
}

TEST(InsideView, TheWindowIsOutlinedAtTheDisplayStartAndPanningOnTheVirtualScreen) {
  // Frames across the sway: at its right end, on the way, with the pel panning at 1 and 3.
  std::vector<uint64_t> frames = {200, 213, 400, 950, 1400};
  bool panned = false;
  for (const uint64_t at : frames) {
    SCOPED_TRACE(at);
    InsideView view(host::kIntro.drawn);
    uint16_t start = 0;
    uint8_t pel = 0;
    std::array<std::vector<uint8_t>, 4> planes;
    pc::DacTable dac{};
    run(host::kIntro, {.sound = false}, [&](pc::Machine& m, const pc::Frame& f) {
      if (f.number < at) return true;
      view.draw(m, f);
      start = m.display_start();
      pel = m.vga_register(pc::VgaFile::kAttribute, 0x13);
      for (int p = 0; p < 4; ++p) {
        planes[static_cast<size_t>(p)].assign(m.vga_plane(p).begin(), m.vga_plane(p).end());
      }
      dac = m.dac();
      return false;
    });
    // The virtual screen is 1088 pixels wide: 272 bytes a row in each plane.
    const int x = start % 272 * 4 + (pel & 7) / 2, y = start / 272;
    panned = panned || (pel & 7) != 0;
    const Rect s = InsideView::screen_area();
    // The outline lies just outside the window's 320 x 240 pixels.
    for (const auto& [px, py] : std::vector<std::pair<int, int>>{
             {x - 1, y + 100}, {x + 320, y + 100}, {x + 100, y - 1}, {x + 100, y + 240}}) {
      EXPECT_EQ(pixel(view, s.x + px, s.y + py), InsideView::kWindowColour) << px << "," << py;
    }
    // And nowhere else on the row through the middle of the window.
    int outlined = 0;
    for (int px = 0; px < 1088; ++px) {
      outlined += pixel(view, s.x + px, s.y + y + 120) == InsideView::kWindowColour;
    }
    EXPECT_EQ(outlined, 2);
    // Inside and around it, video memory as the CRTC reads it, in the DAC's colours: pixel
    // (vx, vy) from plane vx mod 4.
    for (int vy = 0; vy < 240; vy += 7) {
      for (int vx = 0; vx < 1088; vx += 3) {
        const int v = planes[static_cast<size_t>(vx % 4)][static_cast<size_t>(vy * 272 + vx / 4)];
        const uint32_t got = pixel(view, s.x + vx, s.y + vy);
        // The marks and the outline are drawn over memory.
        if (got == InsideView::kWindowColour || got == 0x6A9CB4) continue;
        ASSERT_EQ(got, colour_of(dac, v)) << vx << "," << vy;
      }
    }
  }
  EXPECT_TRUE(panned);
}

TEST(InsideView, ThePaletteGridShowsTheDacAndNamesTheEntryPointedAt) {
  // Frame 150 is in the middle of the intro's fade-in: every third pass loads a new DAC.
  InsideView view(host::kIntro.drawn);
  pc::DacTable dac{};
  const Rect cell = InsideView::palette_cell(0x9C);
  view.set_pointer(std::pair{cell.x + 3, cell.y + 3});
  run(host::kIntro, {.sound = false}, [&](pc::Machine& m, const pc::Frame& f) {
    if (f.number < 150) return true;
    view.draw(m, f);
    dac = m.dac();
    return false;
  });
  int lit = 0;
  for (int e = 0; e < 256; ++e) {
    const Rect c = InsideView::palette_cell(e);
    ASSERT_EQ(pixel(view, c.x + c.w / 2, c.y + c.h / 2), colour_of(dac, e)) << e;
    lit += colour_of(dac, e) != 0;
  }
  EXPECT_GT(lit, 100);  // well into the fade
  EXPECT_EQ(InsideView::palette_entry_at(cell.x + 7, cell.y), 0x9C);
  EXPECT_EQ(InsideView::palette_entry_at(cell.x - 200, cell.y), std::nullopt);
  // The entry pointed at is outlined in white.
  EXPECT_EQ(pixel(view, cell.x - 1, cell.y + 2), 0xFFFFFFu);
}

TEST(InsideView, NotesAreNamedFromTheirFNumberAndBlock) {
  struct Case {
    int f_number, block;
    std::optional<std::string> name;
  };
  // The player's F-numbers for C sharp, A and the C above, in the blocks of its octaves.
  for (const Case& c : std::vector<Case>{{577, 4, "A-4"},
                                         {363, 4, "C#4"},
                                         {686, 4, "C-5"},
                                         {514, 1, "G-1"},
                                         {577, 7, "A-7"},
                                         {1, 0, std::nullopt}}) {
    SCOPED_TRACE(c.f_number);
    const auto note = host::nearest_note(host::fm_frequency(c.f_number, c.block));
    ASSERT_EQ(note.has_value(), c.name.has_value());
    if (note) {
      EXPECT_EQ(host::note_name(*note), *c.name);
    }
  }
}

TEST(InsideView, TheFmLanesShowTheNotesTheRegisterStreamHolds) {
  // The registers as the stream of writes leaves them at the frame after tick 400 (22 s in).
  std::array<uint8_t, 256> regs{};
  InsideView view(host::kIntro.drawn);
  pc::MachineConfig config;
  config.command = host::kIntro.command;
  config.time_of_day = 0;
  config.sound_output = false;
  pc::Machine m(config);
  m.set_opl2_write_log([&](uint8_t index, uint8_t value, int64_t) { regs[index] = value; });
  Sink sink;
  sink.at_frame = [&](pc::Machine& mc, const pc::Frame& f) {
    if (mc.timer_ticks() < 400) return true;
    view.draw(mc, f);
    return false;
  };
  m.run(host::kIntro.entry, &sink);
  const host::FmState& fm = view.fm();
  ASSERT_TRUE(fm.present);
  int sounding = 0;
  for (int c = 0; c < 9; ++c) {
    SCOPED_TRACE(c);
    const host::FmChannel& ch = fm.channels[static_cast<size_t>(c)];
    const uint8_t b0 = regs[static_cast<size_t>(0xB0 + c)];
    const int f_number = (b0 & 3) << 8 | regs[static_cast<size_t>(0xA0 + c)];
    const int block = b0 >> 2 & 7;
    EXPECT_EQ(ch.key_on, (b0 & 0x20) != 0);
    EXPECT_EQ(ch.f_number, f_number);
    EXPECT_EQ(ch.block, block);
    // Channel c's carrier is operator 3 + c mod 3 + 8 (c / 3).
    EXPECT_EQ(ch.carrier_level, regs[static_cast<size_t>(0x43 + c % 3 + 8 * (c / 3))] & 0x3F);
    if (f_number == 0) continue;
    const double hz = f_number * 49716.0 / std::pow(2.0, 20 - block);
    const int midi = static_cast<int>(std::lround(69 + 12 * std::log2(hz / 440)));
    ASSERT_EQ(ch.note, midi);
    // Drawn: the note's key lit in its lane, the lamp lit while the key is on.
    const Rect key = InsideView::fm_key(c, midi);
    const Rect lamp = InsideView::fm_lamp(c);
    if (ch.key_on) {
      ++sounding;
      EXPECT_EQ(pixel(view, key.x + 1, key.y + 1), InsideView::kNoteOnColour);
      EXPECT_EQ(pixel(view, lamp.x + 1, lamp.y + 1), InsideView::kNoteOnColour);
    } else {
      EXPECT_NE(pixel(view, lamp.x + 1, lamp.y + 1), InsideView::kNoteOnColour);
    }
  }
  EXPECT_GE(sounding, 3);
  EXPECT_EQ(fm.rhythm, (regs[0xBD] & 0x20) != 0);
}

TEST(InsideView, WithoutAnFmChipTheLanesStaySilent) {
  InsideView view(host::kIntro.drawn);
  run(host::kIntro, {.opl2 = false, .sound = false}, [&](pc::Machine& m, const pc::Frame& f) {
    if (f.number < 400) return true;
    view.draw(m, f);
    return false;
  });
  EXPECT_FALSE(view.fm().present);
  for (int c = 0; c < 9; ++c) {
    const Rect lamp = InsideView::fm_lamp(c);
    EXPECT_NE(pixel(view, lamp.x + 1, lamp.y + 1), InsideView::kNoteOnColour);
  }
}

TEST(InsideView, WhatChangedIsReportedAndAllThatChangedIsInIt) {
  InsideView view(host::kIntro.drawn);
  std::vector<std::vector<Rect>> changes;
  std::vector<std::vector<uint32_t>> pictures;
  run(host::kIntro, {.sound = false}, [&](pc::Machine& m, const pc::Frame& f) {
    // Into the mode change (frame 146) and on into the fade-in and the writer.
    if (f.number < 140) return true;
    view.draw(m, f);
    changes.push_back(view.changed());
    pictures.emplace_back(view.pixels().begin(), view.pixels().end());
    return f.number < 400;
  });
  ASSERT_EQ(changes.size(), 261u);
  EXPECT_EQ(changes[0], (std::vector<Rect>{{0, 0, InsideView::kWidth, InsideView::kHeight}}));
  // Each time, every pixel that differs from the picture before lies in what is reported, and
  // what is reported is a small part of the view once the show is under way.
  for (size_t i = 1; i < changes.size(); ++i) {
    SCOPED_TRACE(i + 140);
    std::vector<bool> covered(pictures[i].size());
    int64_t area = 0;
    for (const Rect& r : changes[i]) {
      ASSERT_GE(r.x, 0);
      ASSERT_GE(r.y, 0);
      ASSERT_LE(r.x + r.w, InsideView::kWidth);
      ASSERT_LE(r.y + r.h, InsideView::kHeight);
      area += int64_t{r.w} * r.h;
      for (int y = r.y; y < r.y + r.h; ++y) {
        for (int x = r.x; x < r.x + r.w; ++x)
          covered[static_cast<size_t>(y) * InsideView::kWidth + x] = true;
      }
    }
    for (size_t p = 0; p < covered.size(); ++p) {
      if (pictures[i][p] != pictures[i - 1][p]) {
        ASSERT_TRUE(covered[p]) << p % InsideView::kWidth << "," << p / InsideView::kWidth;
      }
    }
    if (i > 250) {
      EXPECT_LT(area, InsideView::kWidth * InsideView::kHeight / 4);
    }
  }
  // Drawn frame by frame, the view is the one drawn afresh from the same machine; drawn again
  // from it, nothing changes.
  run(host::kIntro, {.sound = false}, [&](pc::Machine& m, const pc::Frame& f) {
    if (f.number < 400) return true;
    InsideView fresh(host::kIntro.drawn);
    fresh.draw(m, f);
    EXPECT_TRUE(std::equal(fresh.pixels().begin(), fresh.pixels().end(), pictures.back().begin()));
    view.draw(m, f);
    EXPECT_TRUE(view.changed().empty());
    return false;
  });
}

}  // namespace
