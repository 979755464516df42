// The dot object's data: the constant shapes, the sphere, the start-up cloud and its generator.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

#include "intro/VUX.h"
#include "intro/rand.h"
#include "pc/api.h"
#include "tests/harness.h"

namespace {

using intro::kDots;
using intro::Point;

// Runs `body` as a program on a fresh machine whose clock starts at `time_of_day`.
void RunProgram(int64_t time_of_day, const std::function<void()>& body) {
  pc::Machine m({.time_of_day = time_of_day});
  testing_pc::run_on(m, [&] {
    body();
    return 0;
  });
}

bool SamePlace(const Point& a, const Point& b) {
  return a.x == b.x && a.y == b.y && a.z == b.z;
}

// ---- The constant shapes -------------------------------------------------------------------

struct NamedShape {
  const char* name;
  const Point* dots;
};
const NamedShape kShapes[] = {{"Cube", intro::Cube},
                              {"Triangle", intro::Triangle},
                              {"Diamond", intro::Diamond},
                              {"Cube2", intro::Cube2},
                              {"Arrow", intro::Arrow}};

TEST(Shapes, EveryCoordinateWithinFiftyAndOldZero) {
  for (const NamedShape& s : kShapes) {
    for (int p = 0; p < kDots; ++p) {
      const Point& d = s.dots[p];
      EXPECT_LE(std::abs(d.x), 50) << s.name << " dot " << p;
      EXPECT_LE(std::abs(d.y), 50) << s.name << " dot " << p;
      EXPECT_LE(std::abs(d.z), 50) << s.name << " dot " << p;
      EXPECT_EQ(d.Old, 0) << s.name << " dot " << p;
    }
  }
}

// The descriptions of the shapes, checked against the tables: where shapes share dots, where
// dots share places, and what lies on which edge.
TEST(Shapes, AgreeWithTheirDescriptions) {
  using intro::Arrow;
  using intro::Cube;
  using intro::Cube2;
  using intro::Diamond;
  using intro::Triangle;
  for (int p = 0; p < 20; ++p) {
    EXPECT_TRUE(SamePlace(Triangle[p], Cube[p])) << "Triangle base, dot " << p;
    EXPECT_TRUE(SamePlace(Cube2[20 + p], Cube[p])) << "Cube2 lower square, dot " << p;
    const Point level{Cube[p].x, 0, Cube[p].z, 0};
    EXPECT_TRUE(SamePlace(Diamond[p], level)) << "Diamond square, dot " << p;
  }
  // Every dot of the cube lies on one of its edges: two coordinates at +-50.
  for (int p = 0; p < kDots; ++p) {
    const int at_faces =
        (std::abs(Cube[p].x) == 50) + (std::abs(Cube[p].y) == 50) + (std::abs(Cube[p].z) == 50);
    EXPECT_GE(at_faces, 2) << "Cube dot " << p;
  }
  EXPECT_TRUE(SamePlace(Cube[55], Cube[54]));
  EXPECT_TRUE(SamePlace(Cube[0], Point{-50, -50, -50, 0}));
  EXPECT_TRUE(SamePlace(Cube[20], Point{-50, 50, -50, 0}));
  EXPECT_TRUE(SamePlace(Triangle[20], Point{0, 50, 0, 0}));
  EXPECT_TRUE(SamePlace(Diamond[20], Point{0, 50, 0, 0}));
  for (int p = 21; p <= 24; ++p) EXPECT_TRUE(SamePlace(Diamond[p], Point{0, -50, 0, 0})) << p;
  EXPECT_TRUE(SamePlace(Cube2[0], Point{-50, 50, 50, 0}));
  EXPECT_TRUE(SamePlace(Cube2[56], Point{-50, -50, 50, 0}));
  EXPECT_TRUE(SamePlace(Cube2[25], Cube2[56]));
  for (int p : {11, 21, 30, 39, 48}) EXPECT_TRUE(SamePlace(Arrow[p], Point{50, 0, 0, 0})) << p;
  // The barbs end at (10, +-40, 0) and (10, 0, +-40).
  EXPECT_TRUE(SamePlace(Arrow[29], Point{10, 40, 0, 0}));
  EXPECT_TRUE(SamePlace(Arrow[38], Point{10, -40, 0, 0}));
  EXPECT_TRUE(SamePlace(Arrow[47], Point{10, 0, 40, 0}));
  EXPECT_TRUE(SamePlace(Arrow[56], Point{10, 0, -40, 0}));
  // The slant edges of the pyramid stop short of the apex and of the base corners.
  EXPECT_TRUE(SamePlace(Triangle[21], Point{-45, -40, -45, 0}));
  EXPECT_TRUE(SamePlace(Triangle[29], Point{-5, 40, -5, 0}));
  EXPECT_TRUE(SamePlace(Triangle[56], Point{5, 40, -5, 0}));
}

// ---- The sphere ----------------------------------------------------------------------------

TEST(MakeSphere, BuildsTwoRingsAndACentre) {
  // (x, y) of ring dots 0-19; not symmetric, since the shift takes the floor of negative values.
  const int16_t ring[20][2] = {{50, 0},  {47, 15},   {40, 29},   {29, 40},   {15, 47},
                               {0, 50},  {-16, 47},  {-30, 40},  {-41, 29},  {-48, 15},
                               {-50, 0}, {-48, -16}, {-41, -30}, {-30, -41}, {-16, -48},
                               {0, -50}, {15, -48},  {29, -41},  {40, -30},  {47, -16}};
  intro::ResetObjects();
  for (Point& d : intro::Sphere) d = {9, 9, 9, 777};  // every field is written, Old included
  intro::MakeSphere();
  for (int p = 0; p < 20; ++p) {
    const Point& a = intro::Sphere[p];
    const Point& b = intro::Sphere[20 + p];
    EXPECT_EQ(a.x, ring[p][0]) << "dot " << p;
    EXPECT_EQ(a.y, ring[p][1]) << "dot " << p;
    EXPECT_EQ(a.z, 0) << "dot " << p;
    EXPECT_EQ(b.x, ring[p][0]) << "dot " << 20 + p;
    EXPECT_EQ(b.y, 0) << "dot " << 20 + p;
    EXPECT_EQ(b.z, ring[p][1]) << "dot " << 20 + p;
    EXPECT_EQ(a.Old, 0);
    EXPECT_EQ(b.Old, 0);
  }
  for (int p = 40; p < kDots; ++p) {
    EXPECT_TRUE(SamePlace(intro::Sphere[p], Point{0, 0, 0, 0})) << "dot " << p;
    EXPECT_EQ(intro::Sphere[p].Old, 0);
  }
}

// ---- The generator and the start-up cloud --------------------------------------------------

// The example generator of the C standard: from seed 1 it gives this well-known sequence.
TEST(Random, IsTheStandardsExampleGenerator) {
  const int16_t from_seed_1[] = {16838, 5758, 10113, 17515, 31051};
  intro::SeedRandom(1);
  for (int16_t v : from_seed_1) EXPECT_EQ(intro::Random(), v);
  intro::SeedRandom(12345);
  const int16_t first = intro::Random();
  intro::SeedRandom(12345);
  EXPECT_EQ(intro::Random(), first);
  // A fresh program image starts as if seeded with 1.
  intro::ResetRandom();
  EXPECT_EQ(intro::Random(), 16838);
}

// The draw number `n` (0 first) of the generator started from `seed`, as the C standard defines
// the generator.
int16_t Draw(uint32_t seed, int n) {
  uint32_t next = seed;
  int16_t v = 0;
  for (int i = 0; i <= n; ++i) {
    next = next * 1103515245u + 12345u;
    v = static_cast<int16_t>((next >> 16) & 0x7FFF);
  }
  return v;
}

// The first clock value from which draw `n` gives `v`.
uint32_t SeedGiving(int16_t v, int n) {
  for (uint32_t seed = 1;; ++seed) {
    if (Draw(seed, n) == v) return seed;
  }
}

// Each case puts one draw at one place of the cloud (draws go dot 0 x, y, z, dot 1 x, ...), so the
// table checks the scaling and the order of the draws together, with the seed from the clock.
TEST(RandObj, ScalesEachDrawInOrderAndLeavesOld) {
  struct Case {
    int16_t v;
    int draw;  // 0..170
    int16_t coordinate;
  };
  const Case cases[] = {
      {0, 0, -75}, {218, 1, -75}, {219, 2, -74}, {16384, 3, 0}, {32767, 170, 74},
  };
  for (const Case& c : cases) {
    const uint32_t seed = SeedGiving(c.v, c.draw);
    RunProgram(seed, [&] {
      ASSERT_EQ(pc::time_of_day(), seed);
      intro::ResetObjects();
      for (int p = 0; p < kDots; ++p) intro::Obj[p].Old = static_cast<intro::Word>(1000 + p);
      intro::RandObj();
      const Point& d = intro::Obj[c.draw / 3];
      const int16_t got = c.draw % 3 == 0 ? d.x : c.draw % 3 == 1 ? d.y : d.z;
      EXPECT_EQ(got, c.coordinate) << "v " << c.v << " at draw " << c.draw;
      for (int p = 0; p < kDots; ++p) {
        EXPECT_EQ(intro::Obj[p].Old, 1000 + p);
        for (int16_t k : {intro::Obj[p].x, intro::Obj[p].y, intro::Obj[p].z}) {
          EXPECT_GE(k, -75);
          EXPECT_LE(k, 74);
        }
      }
    });
  }
}

// The same clock gives the same cloud; another second gives another one.
TEST(RandObj, CloudFollowsTheClock) {
  Point first[kDots], again[kDots], later[kDots];
  auto cloud_at = [](int64_t t, Point* out) {
    RunProgram(t, [&] {
      intro::ResetObjects();
      intro::RandObj();
      for (int p = 0; p < kDots; ++p) out[p] = intro::Obj[p];
    });
  };
  cloud_at(1'700'000'000, first);
  cloud_at(1'700'000'000, again);
  cloud_at(1'700'000'001, later);
  int moved = 0;
  for (int p = 0; p < kDots; ++p) {
    EXPECT_TRUE(SamePlace(first[p], again[p])) << "dot " << p;
    moved += !SamePlace(first[p], later[p]);
  }
  EXPECT_GT(moved, 50);
}

TEST(Cube2Obj, CopiesTheCubeAndLeavesOld) {
  intro::ResetObjects();
  for (int p = 0; p < kDots; ++p) intro::Obj[p] = {70, -70, 70, static_cast<intro::Word>(p * 3)};
  intro::Cube2Obj();
  for (int p = 0; p < kDots; ++p) {
    EXPECT_TRUE(SamePlace(intro::Obj[p], intro::Cube[p])) << "dot " << p;
    EXPECT_EQ(intro::Obj[p].Old, p * 3);
  }
}

// ---- Program-start state -------------------------------------------------------------------

TEST(ResetObjects, ReturnsToProgramStart) {
  intro::MakeSphere();
  for (Point& d : intro::Obj) d = {1, 2, 3, 4};
  for (intro::Byte& b : intro::page) b = 99;
  intro::count = 321;
  intro::NextObj = 0;
  intro::ObjNum = 5;
  intro::Xang = 7;
  intro::Yang = 8;
  intro::Zang = 9;
  intro::SeedRandom(42);
  intro::Random();

  intro::ResetObjects();

  for (int p = 0; p < kDots; ++p) {
    for (const Point* d : {&intro::Obj[p], &intro::Sphere[p]}) {
      EXPECT_TRUE(SamePlace(*d, Point{0, 0, 0, 0})) << "dot " << p;
      EXPECT_EQ(d->Old, 0) << "dot " << p;
    }
  }
  int lit = 0;
  for (intro::Byte b : intro::page) lit += b != 0;
  EXPECT_EQ(lit, 0);
  EXPECT_EQ(intro::count, 0);
  EXPECT_EQ(intro::NextObj, 1);
  EXPECT_EQ(intro::ObjNum, 1);
  EXPECT_EQ(intro::Xang, 180);
  EXPECT_EQ(intro::Yang, 0);
  EXPECT_EQ(intro::Zang, 90);
  EXPECT_EQ(intro::Random(), 16838);  // the generator as a fresh image has it
}

}  // namespace
