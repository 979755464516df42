// One frame of the dot object (Rot3d): schedule, angles, erase, morph, projection, plot and the
// two copies on the virtual screen.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <set>
#include <vector>

#include "intro/VUX.h"
#include "intro/platform/modex.h"
#include "tests/harness.h"

namespace {

using intro::Byte;
using intro::kDots;
using intro::kPageHeight;
using intro::kPageWidth;
using intro::Point;
using intro::Word;

constexpr int kPageSize = kPageWidth * kPageHeight;
constexpr int kScreenWidth = 1088, kScreenHeight = 240;

// Runs `body` as a program on a fresh machine, in the intro's Mode X screen, with the dot engine
// at program start.
void RunInModeX(const std::function<void(pc::Machine&)>& body, int64_t time_of_day = 0) {
  pc::Machine m({.time_of_day = time_of_day});
  testing_pc::run_on(m, [&] {
    intro::ResetObjects();
    intro::SET_VGA_MODEX(4, 1092, 240, 1);
    body(m);
    return 0;
  });
}

// Angles for the next call: Rot3d steps them (+3, +1, -2) before it rotates by them.
void NextFrameRotatesBy(int16_t xang, int16_t yang, int16_t zang) {
  intro::Xang = static_cast<int16_t>(xang - 3);
  intro::Yang = static_cast<int16_t>(yang - 1);
  intro::Zang = static_cast<int16_t>(zang + 2);
}

// The schedule in the middle of holding a shape: the next call neither morphs nor moves a dot.
void Hold() {
  intro::NextObj = 0;
  intro::count = 0;
}

std::vector<int> LitOffsets() {
  std::vector<int> lit;
  for (int i = 0; i < kPageSize; ++i)
    if (intro::page[i] != 0) lit.push_back(i);
  return lit;
}

int At(int column, int row) {
  return row * kPageWidth + column;
}

// ---- Projection and colour -----------------------------------------------------------------

TEST(Rot3d, ProjectsAndColoursByDepth) {
  struct Case {
    const char* what;
    Point at;
    int16_t xang, yang, zang;
    int column, row;
    Byte colour;
  };
  const Case cases[] = {
      {"origin, zero angles", {0, 0, 0, 0}, 0, 0, 0, 100, 60, 171},
      {"origin, first frame", {0, 0, 0, 0}, 183, 1, 88, 100, 60, 171},
      {"origin, odd angles", {0, 0, 0, 0}, 47, 301, 359, 100, 60, 171},
      {"(50,50,50), zero angles", {50, 50, 50, 0}, 0, 0, 0, 128, 88, 167},
      // The divisions truncate toward zero: -12800 / 350 is -36, -50 / 11 is -4.
      {"(-50,-50,-50), zero angles", {-50, -50, -50, 0}, 0, 0, 0, 64, 24, 175},
      {"(50,0,0), zero angles", {50, 0, 0, 0}, 0, 0, 0, 132, 60, 171},
      {"(50,50,50), Xang 90", {50, 50, 50, 0}, 90, 0, 0, 128, 32, 167},
      {"(50,50,50), Yang 90", {50, 50, 50, 0}, 0, 90, 0, 72, 88, 167},
      // The shift takes the floor: Yt = -11000 >> 8 = -43, ty = -11008 / 375 = -29.
      {"(0,-50,0), Xang 30", {0, -50, 0, 0}, 30, 0, 0, 100, 31, 173},
  };
  RunInModeX([&](pc::Machine&) {
    for (const Case& c : cases) {
      for (Point& d : intro::Obj) d = {c.at.x, c.at.y, c.at.z, d.Old};  // Old: last frame's plot
      Hold();
      NextFrameRotatesBy(c.xang, c.yang, c.zang);
      intro::Rot3d();
      const int offset = At(c.column, c.row);
      for (int p = 0; p < kDots; ++p) {
        EXPECT_EQ(intro::Obj[p].Old, offset) << c.what << ", dot " << p;
        EXPECT_TRUE(intro::Obj[p].x == c.at.x && intro::Obj[p].y == c.at.y &&
                    intro::Obj[p].z == c.at.z)
            << c.what << ": a held shape does not move";
      }
      EXPECT_EQ(LitOffsets(), std::vector<int>{offset}) << c.what;
      EXPECT_EQ(intro::page[offset], c.colour) << c.what;
    }
  });
}

// Dots 10 and 20 on one offset, the others elsewhere: the higher-numbered dot's colour stays.
TEST(Rot3d, HigherNumberedDotWinsASharedOffset) {
  struct Case {
    int16_t z10, z20;
    Byte colour;
  };
  // (0, 0, z) at zero angles lands on the centre, in colour 167 at z = 50 and 175 at z = -50.
  const Case cases[] = {{-50, 50, 167}, {50, -50, 175}};
  RunInModeX([&](pc::Machine&) {
    for (const Case& c : cases) {
      for (Point& d : intro::Obj) d = {50, 50, 50, d.Old};
      intro::Obj[10] = {0, 0, c.z10, intro::Obj[10].Old};
      intro::Obj[20] = {0, 0, c.z20, intro::Obj[20].Old};
      Hold();
      NextFrameRotatesBy(0, 0, 0);
      intro::Rot3d();
      EXPECT_EQ(LitOffsets(), (std::vector<int>{At(100, 60), At(128, 88)}));
      EXPECT_EQ(intro::page[At(100, 60)], c.colour) << "z10 " << c.z10;
    }
  });
}

// All of the last frame is erased before anything is plotted, so a dot landing where another dot
// was in the last frame shows, and only the bytes lit last frame are cleared.
TEST(Rot3d, ErasesTheWholeLastFrameBeforePlotting) {
  RunInModeX([&](pc::Machine&) {
    for (Point& d : intro::Obj) d = {50, 0, 0, 0};  // column 132, row 60
    intro::Obj[0] = {50, 50, 50, 0};                // column 128, row 88
    intro::Obj[1] = {-50, -50, -50, 0};             // column 64, row 24
    Hold();
    NextFrameRotatesBy(0, 0, 0);
    intro::Rot3d();
    ASSERT_EQ(LitOffsets(), (std::vector<int>{At(64, 24), At(132, 60), At(128, 88)}));

    // Dots 0 and 1 swap places; dot 0 now lands where dot 1 was, and dot 1 is erased after it.
    intro::Obj[0] = {-50, -50, -50, intro::Obj[0].Old};
    intro::Obj[1] = {50, 50, 50, intro::Obj[1].Old};
    Hold();
    NextFrameRotatesBy(0, 0, 0);
    intro::Rot3d();
    EXPECT_EQ(LitOffsets(), (std::vector<int>{At(64, 24), At(132, 60), At(128, 88)}));
    EXPECT_EQ(intro::page[At(64, 24)], 175);
    EXPECT_EQ(intro::page[At(128, 88)], 167);

    // Everything moves to the centre: the three old places go dark.
    for (Point& d : intro::Obj) d = {0, 0, 0, d.Old};
    Hold();
    NextFrameRotatesBy(0, 0, 0);
    intro::Rot3d();
    EXPECT_EQ(LitOffsets(), std::vector<int>{At(100, 60)});
  });
}

// The first call erases byte 0 (every Old is 0 at program start).
TEST(Rot3d, FirstFrameErasesByteZero) {
  RunInModeX([&](pc::Machine&) {
    intro::page[0] = 55;
    intro::MakeSphere();
    intro::Cube2Obj();
    intro::Rot3d();
    EXPECT_EQ(intro::page[0], 0);
  });
}

// A cloud whose dots 10 and 35 are placed so that, on their way to their cube corners, dot 10
// lands below the page in frame 9 (at (64, -66, 63), rotated by 207, 9, 72: row 120) and dot 35
// above it in frame 13 (at (-62, 61, -62), rotated by 219, 13, 64: row -1). Such a dot is neither
// plotted nor erased: in every frame the lit bytes of page are exactly the on-page offsets.
TEST(Rot3d, CloudDotOffThePageIsNeitherPlottedNorErased) {
  RunInModeX([&](pc::Machine&) {
    intro::MakeSphere();
    intro::Cube2Obj();
    intro::Obj[10] = {73, -75, 72, 0};   // toward (50, -50, 50)
    intro::Obj[35] = {-75, 74, -75, 0};  // toward (-50, 50, 50)
    std::vector<int> below, above;
    for (int frame = 1; frame <= 40; ++frame) {
      intro::Rot3d();
      std::set<int> on_page;
      for (int p = 0; p < kDots; ++p) {
        const Word o = intro::Obj[p].Old;
        if (o < kPageSize) {
          on_page.insert(o);
        } else if (o < 0x8000) {
          EXPECT_LT(o, kPageSize + 2 * kPageWidth) << "at most two rows below";
          if (p == 10) below.push_back(frame);
        } else {
          EXPECT_GE(o, 0x10000 - kPageWidth) << "at most one row above";
          if (p == 35) above.push_back(frame);
        }
      }
      const std::vector<int> lit = LitOffsets();
      EXPECT_EQ(std::set<int>(lit.begin(), lit.end()), on_page) << "frame " << frame;
    }
    EXPECT_TRUE(std::count(below.begin(), below.end(), 9)) << "dot 10 off the page in frame 9";
    EXPECT_TRUE(std::count(above.begin(), above.end(), 13)) << "dot 35 off the page in frame 13";
    EXPECT_LE(std::max(below.empty() ? 0 : below.back(), above.empty() ? 0 : above.back()), 25);
  });
}

// ---- A long run from start-up: schedule, angles, the picture ------------------------------

struct FrameRecord {
  int16_t ObjNum, NextObj, Xang, Yang, Zang;
  Word count;
  bool moved;
};

// One run from program start, as Init leaves the engine: the sphere made, the object scattered
// into a cloud by the clock. D is the cloud's largest distance to the cube over all dots and
// coordinates. A snapshot of the virtual screen and of page is taken after frame D + 2, when the
// cube stands.
class StartUpRun : public ::testing::Test {
 protected:
  static constexpr int kFrames = 4300;
  static inline int D = 0;
  static inline std::vector<FrameRecord> frames;  // frames[k] after call k; [0] before the first
  static inline std::vector<Byte> screen;         // page 0 of the virtual screen, 1088 x 240
  static inline std::vector<Byte> page_copy;

  static void SetUpTestSuite() {
    frames.clear();
    RunInModeX(
        [](pc::Machine& m) {
          intro::MakeSphere();
          intro::RandObj();
          for (int p = 0; p < kDots; ++p) {
            D = std::max({D, std::abs(intro::Obj[p].x - intro::Cube[p].x),
                          std::abs(intro::Obj[p].y - intro::Cube[p].y),
                          std::abs(intro::Obj[p].z - intro::Cube[p].z)});
          }
          Point before[kDots];
          auto record = [&](bool moved) {
            frames.push_back({intro::ObjNum, intro::NextObj, intro::Xang, intro::Yang, intro::Zang,
                              intro::count, moved});
          };
          record(false);
          for (int k = 1; k <= kFrames; ++k) {
            std::copy(std::begin(intro::Obj), std::end(intro::Obj), before);
            intro::Rot3d();
            bool moved = false;
            for (int p = 0; p < kDots; ++p) {
              moved |= intro::Obj[p].x != before[p].x || intro::Obj[p].y != before[p].y ||
                       intro::Obj[p].z != before[p].z;
            }
            record(moved);
            if (k == D + 2) {
              screen.assign(kScreenWidth * kScreenHeight, 0);
              for (int y = 0; y < kScreenHeight; ++y) {
                for (int x = 0; x < kScreenWidth; ++x)
                  screen[y * kScreenWidth + x] = m.vga_plane(x & 3)[y * (kScreenWidth / 4) + x / 4];
              }
              page_copy.assign(std::begin(intro::page), std::end(intro::page));
            }
          }
        },
        1'700'000'000);
  }

  struct Morph {
    int first, frames;
  };
  // The runs of frames in which the object moved.
  static std::vector<Morph> Morphs() {
    std::vector<Morph> runs;
    for (int k = 1; k <= kFrames; ++k) {
      if (!frames[k].moved) continue;
      if (!runs.empty() && runs.back().first + runs.back().frames == k) {
        ++runs.back().frames;
      } else {
        runs.push_back({k, 1});
      }
    }
    return runs;
  }
};

TEST_F(StartUpRun, MorphsThroughTheCycleWithFiveHundredFrameHolds) {
  ASSERT_GT(D, 50);
  ASSERT_LE(D, 125);
  const std::vector<Morph> runs = Morphs();
  ASSERT_GE(runs.size(), 8u);
  // Cloud to Cube, then Triangle, Diamond, Cube2, Arrow, Sphere, Cube, Triangle again.
  const int lengths[] = {D, 95, 80, 100, 100, 100, 100, 95};
  const int targets[] = {1, 2, 3, 4, 5, 6, 1, 2};
  for (size_t i = 0; i < 8; ++i) {
    const Morph& r = runs[i];
    SCOPED_TRACE(testing::Message() << "morph " << i << " from frame " << r.first);
    EXPECT_EQ(r.frames, lengths[i]);
    const int end = r.first + r.frames;  // the morph frame in which nothing moves
    EXPECT_EQ(frames[end - 1].ObjNum, targets[i]);
    EXPECT_EQ(frames[end].ObjNum, targets[i] % 6 + 1);
    EXPECT_EQ(frames[end].NextObj, 0);
    EXPECT_EQ(frames[end].count, 0);
    if (i + 1 < runs.size()) {
      EXPECT_EQ(runs[i + 1].first, end + 500);
      // Holding: count runs 1..499, the 500th frame starts the next morph.
      for (int k = end + 1; k < end + 500; ++k) ASSERT_EQ(frames[k].count, k - end) << k;
    }
  }
  // The worked schedule: ObjNum 2 in frame D + 1, the morph to Triangle from frame D + 501.
  EXPECT_EQ(frames[D].ObjNum, 1);
  EXPECT_EQ(frames[D + 1].ObjNum, 2);
  EXPECT_EQ(runs[1].first, D + 501);
  EXPECT_EQ(runs[0].first, 1) << "the first call already steps toward the cube";
}

TEST_F(StartUpRun, AnglesStepAndWrap) {
  EXPECT_EQ(frames[0].Xang, 180);
  EXPECT_EQ(frames[0].Yang, 0);
  EXPECT_EQ(frames[0].Zang, 90);
  // The first call rotates by 183, 1, 88.
  EXPECT_EQ(frames[1].Xang, 183);
  EXPECT_EQ(frames[1].Yang, 1);
  EXPECT_EQ(frames[1].Zang, 88);
  // Xang: 357 then 0; Yang: 359 then 0; Zang: 2, 0, then 359 (not 358), 357, ..., 1, 359.
  const struct {
    int frame;
    int16_t x, y, z;
  } marks[] = {{59, 357, 59, 333},   {60, 0, 60, 331},    {44, 312, 44, 2},   {45, 315, 45, 0},
               {46, 318, 46, 359},   {47, 321, 47, 357},  {224, 132, 224, 3}, {225, 135, 225, 1},
               {226, 138, 226, 359}, {359, 177, 359, 93}, {360, 180, 0, 91}};
  for (const auto& m : marks) {
    EXPECT_EQ(frames[m.frame].Xang, m.x) << "frame " << m.frame;
    EXPECT_EQ(frames[m.frame].Yang, m.y) << "frame " << m.frame;
    EXPECT_EQ(frames[m.frame].Zang, m.z) << "frame " << m.frame;
  }
  for (int k = 1; k <= 45; ++k) EXPECT_EQ(frames[k].Zang, 90 - 2 * k) << k;
  for (int k = 1; k <= kFrames; ++k) {
    EXPECT_EQ(frames[k].Xang, (180 + 3 * k) % 360) << k;
    EXPECT_EQ(frames[k].Yang, k % 360) << k;
    if (k >= 46) {
      EXPECT_EQ(frames[k].Zang % 2, 1) << k;
      if (k + 360 <= kFrames) {
        EXPECT_EQ(frames[k + 360].Zang, frames[k].Zang) << k;
      }
    }
  }
}

// The cube stands after the first morph: page is on the screen twice, at columns 170 and 670 of
// rows 70.., in the depth colours 164..178, and nothing else is drawn.
TEST_F(StartUpRun, ScreenShowsTheObjectTwiceAtItsPlaces) {
  ASSERT_EQ(screen.size(), static_cast<size_t>(kScreenWidth * kScreenHeight));
  int lit = 0;
  for (int y = 0; y < kScreenHeight; ++y) {
    for (int x = 0; x < kScreenWidth; ++x) {
      const Byte v = screen[y * kScreenWidth + x];
      const bool in_left = x >= 170 && x <= 369 && y >= 70 && y <= 189;
      const bool in_right = x >= 670 && x <= 869 && y >= 70 && y <= 189;
      if (!in_left && !in_right) {
        ASSERT_EQ(v, 0) << "at " << x << "," << y;
        continue;
      }
      const int c = in_left ? x - 170 : x - 670, r = y - 70;
      ASSERT_EQ(v, page_copy[r * kPageWidth + c]) << "at " << x << "," << y;
      if (v == 0) continue;
      ++lit;
      EXPECT_GE(v, 164);
      EXPECT_LE(v, 178);
      // Every dot of a shape lands within columns 43..156 and rows 5..115 of page.
      EXPECT_TRUE(c >= 43 && c <= 156 && r >= 5 && r <= 115) << "at " << c << "," << r;
    }
  }
  // 57 dots, dots 54 and 55 on one place; a few more may meet in the projection.
  EXPECT_GE(lit, 2 * 45);
  EXPECT_LE(lit, 2 * 56);
}

}  // namespace
