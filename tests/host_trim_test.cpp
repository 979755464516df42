// The part of a run that the captures keep: the moments --from and --to take, and how frames and
// samples fall in or out of the part between them.
#include <gtest/gtest.h>

#include <vector>

#include "host/options.h"
#include "host/trim.h"

namespace {

constexpr int64_t kPs = 1'000'000'000'000;
constexpr int64_t kMs = kPs / 1000;

using host::Moment;
using Place = host::Trim::Place;

TEST(Moment, IsSecondsMinutesHoursOrAFrame) {
  struct Case {
    const char* text;
    std::optional<int64_t> ps;
    std::optional<uint64_t> frame = std::nullopt;
  };
  const Case cases[] = {
      {"0", 0},
      {"90", 90 * kPs},
      {"12.5", 12 * kPs + 500 * kMs},
      {"0.000000000001", 1},
      {"1:30", 90 * kPs},
      {"1:05.25", 65 * kPs + 250 * kMs},
      {"90:00", 5400 * kPs},
      {"1:02:03", 3723 * kPs},
      {"2400:00:00", 2400 * 3600 * kPs},  // 100 days
      {"600f", std::nullopt, 600},
      {"1f", std::nullopt, 1},
      // Not moments.
      {"", std::nullopt},
      {"1:60", std::nullopt},
      {"1:2:60", std::nullopt},
      {"1:02:03:04", std::nullopt},
      {"1.", std::nullopt},
      {".5", std::nullopt},
      {"-1", std::nullopt},
      {"1e3", std::nullopt},
      {"0.0000000000001", std::nullopt},  // below a picosecond
      {"2400:00:00.5", std::nullopt},     // past 100 days
      {"0f", std::nullopt},
      {"500000001f", std::nullopt},
      {"1.5f", std::nullopt},
      {"f", std::nullopt},
  };
  for (const Case& c : cases) {
    const auto got = host::parse_moment(c.text, host::kLongestRunPs, host::kMaxFrames);
    if (!c.ps && !c.frame) {
      EXPECT_FALSE(got) << c.text;
      continue;
    }
    ASSERT_TRUE(got) << c.text;
    EXPECT_EQ(got->text, c.text);
    if (c.frame) {
      EXPECT_EQ(got->kind, Moment::Kind::kFrame) << c.text;
      EXPECT_EQ(got->frame, *c.frame) << c.text;
    } else {
      EXPECT_EQ(got->kind, Moment::Kind::kTime) << c.text;
      EXPECT_EQ(got->ps, *c.ps) << c.text;
    }
  }
}

Moment at(const char* text) {
  return *host::parse_moment(text, host::kLongestRunPs, host::kMaxFrames);
}

// Frames of 16 ms from 0 on (frame 1 at power-on), each given to `trim`: their places.
std::vector<Place> places(host::Trim& trim, int frames) {
  std::vector<Place> got;
  for (int n = 1; n <= frames; ++n) got.push_back(trim.on_frame(n, (n - 1) * 16 * kMs));
  return got;
}

TEST(Trim, KeepsTheFrameDisplayedAtTheStartAndThoseBeforeTheEnd) {
  const auto B = Place::kBefore, H = Place::kHeld, I = Place::kIn, A = Place::kAfter;
  struct Case {
    const char *from, *to;
    std::vector<Place> want;  // of frames 1 to 6 (0, 16, 32, 48, 64, 80 ms)
    bool held_first;          // frame 3 was the held one that came first
  };
  const Case cases[] = {
      // In the middle of frame 3: it is kept, from the start.
      {"0.040", "0.070", {H, H, H, I, I, A}, true},
      // Exactly where frame 3 begins: frame 2, held, was not displayed then.
      {"0.032", "0.064", {H, H, I, I, A, A}, false},
      {"3f", "5f", {B, B, I, I, A, A}, false},
      {"", "0.050", {I, I, I, I, A, A}, false},
      {"0.040", "", {H, H, H, I, I, I}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.from) + " to " + c.to);
    std::optional<Moment> from, to;
    if (*c.from) from = at(c.from);
    if (*c.to) to = at(c.to);
    host::Trim trim(from, to, 44100);
    std::vector<Place> got;
    bool held_first = false;
    for (int n = 1; n <= 6; ++n) {
      got.push_back(trim.on_frame(n, (n - 1) * 16 * kMs));
      held_first = held_first || trim.held_is_first();
    }
    EXPECT_EQ(got, c.want);
    EXPECT_EQ(held_first, c.held_first);
    EXPECT_TRUE(trim.started());
  }
}

TEST(Trim, APartShorterThanAFrameIsTheFrameDisplayedThen) {
  host::Trim trim(at("0.020"), at("0.025"), 44100);
  EXPECT_EQ(trim.on_frame(1, 0), Place::kHeld);
  EXPECT_EQ(trim.on_frame(2, 16 * kMs), Place::kHeld);
  EXPECT_EQ(trim.on_frame(3, 32 * kMs), Place::kAfter);
  EXPECT_TRUE(trim.held_is_first());
  EXPECT_TRUE(trim.started());
  EXPECT_TRUE(trim.ended());
}

TEST(Trim, NothingIsKeptWhenTheEndComesFirstOrTheStartNever) {
  // A frame's start after a time: known only as the run goes.
  host::Trim late(at("5f"), at("0.030"), 44100);
  for (const Place p : places(late, 6)) EXPECT_NE(p, Place::kIn);
  EXPECT_FALSE(late.started());
  EXPECT_TRUE(late.ended());
  host::Trim never(at("100f"), std::nullopt, 44100);
  places(never, 6);
  EXPECT_FALSE(never.started());
  EXPECT_FALSE(never.ended());
}

TEST(Trim, KeepsTheSamplesFromTheStartToTheEnd) {
  // 0.1 s is sample 4410 exactly; 0.2000001 s falls between samples 8820 and 8821.
  host::Trim trim(at("0.1"), at("0.2000001"), 44100);
  using Kept = std::pair<uint64_t, uint64_t>;
  EXPECT_EQ(trim.kept_samples(0, 1000), Kept(0, 0));
  EXPECT_EQ(trim.kept_samples(4000, 1000), Kept(410, 590));
  EXPECT_EQ(trim.kept_samples(5000, 1000), Kept(0, 1000));
  EXPECT_EQ(trim.kept_samples(8000, 1000), Kept(0, 821));
  EXPECT_EQ(trim.kept_samples(9000, 1000), Kept(0, 0));
  // A frame's start is known when the frame comes; sound before it is not kept.
  host::Trim frames(at("3f"), at("5f"), 44100);
  EXPECT_EQ(frames.kept_samples(0, 1000), Kept(0, 0));
  places(frames, 5);  // frame 3 at 32 ms (sample 1411.2), frame 5 at 64 ms (2822.4)
  EXPECT_EQ(frames.kept_samples(1000, 2000), Kept(412, 1411));
}

TEST(Options, TakeTheTrimWithTheCapturesItCuts) {
  auto error_of = [](std::vector<std::string> args) {
    const auto parsed = host::parse_options(args);
    const auto* e = std::get_if<host::OptionError>(&parsed);
    return e ? e->message : "";
  };
  EXPECT_EQ(error_of({"--headless", "--wav", "a.wav", "--from", "1:30", "--to", "2:00.5"}), "");
  EXPECT_EQ(error_of({"--headless", "--screenshot", "a.png", "--to", "600f"}), "");
  EXPECT_EQ(error_of({"--headless", "--video", "a.mp4", "--from", "600f", "--to", "10"}), "");
  const std::vector<std::pair<std::vector<std::string>, std::string>> refused = {
      {{"--headless", "--from", "10"}, "--from goes with --video, --wav or --screenshot"},
      {{"--headless", "--wav", "a.wav", "--from", "abc"}, "--from needs a time of the run"},
      {{"--headless", "--wav", "a.wav", "--from", "10", "--to", "9.5"},
       "--to 9.5 does not come after --from 10"},
      {{"--headless", "--wav", "a.wav", "--from", "60f", "--to", "60f"},
       "--to 60f does not come after --from 60f"},
      {{"--headless", "--wav", "a.wav", "--to", "0"}, "--to 0 is where the run begins"},
      {{"--headless", "--wav", "a.wav", "--frames", "100", "--from", "101f"},
       "--from 101f comes after the last frame (--frames 100)"},
  };
  for (const auto& [args, message] : refused) {
    EXPECT_NE(error_of(args).find(message), std::string::npos) << error_of(args);
  }
}

}  // namespace
