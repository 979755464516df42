// The dot-object engine: the shapes, the live object, and one frame of it per pass.
#include "intro/VUX.h"
#include "intro/platform/modex.h"
#include "intro/rand.h"
#include "pc/api.h"

namespace intro {

namespace {

// The intro computes in signed 16-bit values; these keep the C++ arithmetic to that width.

// A result reduced to 16 bits, as a 16-bit register holds it.
constexpr int16_t wrap16(int32_t v) {
  return static_cast<int16_t>(static_cast<uint16_t>(v));
}

// Arithmetic shift right: the floor of v / 2^n, also for negative v (-3900 >> 8 is -16).
constexpr int16_t sar(int16_t v, int n) {
  return static_cast<int16_t>(v >> n);
}

// Signed division truncating toward zero, as the CPU's divide does (-3900 / 256 is -15).
constexpr int16_t tdiv(int16_t a, int16_t b) {
  return wrap16(a / b);
}

// The cosine of a whole-degree angle 0..359, read from the sine table a quarter turn on.
int16_t Cos(int16_t a) {
  return Sin[(a + 90) % 360];
}

constexpr Word kPageSize = kPageWidth * kPageHeight;

}  // namespace

Byte page[kPageWidth * kPageHeight];
Point Obj[kDots];
Point Sphere[kDots];
Word count = 0;
int16_t NextObj = 1, ObjNum = 1, Xang = 180, Yang = 0, Zang = 90;

// The constant shapes, each a run of consecutive dots per comment; the order of the dots decides
// the path of every morph, since dot p of the object always moves toward dot p of its target.
constexpr Point Cube[kDots] = {
    // dots 0-5: x -50; y -50; z -50 to 50, step 20
    {-50, -50, -50, 0},
    {-50, -50, -30, 0},
    {-50, -50, -10, 0},
    {-50, -50, 10, 0},
    {-50, -50, 30, 0},
    {-50, -50, 50, 0},
    // dots 6-10: x -30 to 50, step 20; y -50; z 50
    {-30, -50, 50, 0},
    {-10, -50, 50, 0},
    {10, -50, 50, 0},
    {30, -50, 50, 0},
    {50, -50, 50, 0},
    // dots 11-15: x 50; y -50; z 30 to -50, step -20
    {50, -50, 30, 0},
    {50, -50, 10, 0},
    {50, -50, -10, 0},
    {50, -50, -30, 0},
    {50, -50, -50, 0},
    // dots 16-19: x 30 to -30, step -20; y -50; z -50
    {30, -50, -50, 0},
    {10, -50, -50, 0},
    {-10, -50, -50, 0},
    {-30, -50, -50, 0},
    // dots 20-25: x -50 to 50, step 20; y 50; z -50
    {-50, 50, -50, 0},
    {-30, 50, -50, 0},
    {-10, 50, -50, 0},
    {10, 50, -50, 0},
    {30, 50, -50, 0},
    {50, 50, -50, 0},
    // dots 26-30: x 50; y 50; z -30 to 50, step 20
    {50, 50, -30, 0},
    {50, 50, -10, 0},
    {50, 50, 10, 0},
    {50, 50, 30, 0},
    {50, 50, 50, 0},
    // dots 31-35: x 30 to -50, step -20; y 50; z 50
    {30, 50, 50, 0},
    {10, 50, 50, 0},
    {-10, 50, 50, 0},
    {-30, 50, 50, 0},
    {-50, 50, 50, 0},
    // dots 36-39: x -50; y 50; z 30 to -30, step -20
    {-50, 50, 30, 0},
    {-50, 50, 10, 0},
    {-50, 50, -10, 0},
    {-50, 50, -30, 0},
    // dots 40-43: x -50; y 30 to -30, step -20; z -50
    {-50, 30, -50, 0},
    {-50, 10, -50, 0},
    {-50, -10, -50, 0},
    {-50, -30, -50, 0},
    // dots 44-47: x 50; y 30 to -30, step -20; z -50
    {50, 30, -50, 0},
    {50, 10, -50, 0},
    {50, -10, -50, 0},
    {50, -30, -50, 0},
    // dots 48-51: x 50; y 30 to -30, step -20; z 50
    {50, 30, 50, 0},
    {50, 10, 50, 0},
    {50, -10, 50, 0},
    {50, -30, 50, 0},
    // dots 52-54: x -50; y 30 to -10, step -20; z 50
    {-50, 30, 50, 0},
    {-50, 10, 50, 0},
    {-50, -10, 50, 0},
    // dot 55: x -50; y -10; z 50
    {-50, -10, 50, 0},
    // dot 56: x -50; y -30; z 50
    {-50, -30, 50, 0},
};
constexpr Point Triangle[kDots] = {
    // dots 0-5: x -50; y -50; z -50 to 50, step 20
    {-50, -50, -50, 0},
    {-50, -50, -30, 0},
    {-50, -50, -10, 0},
    {-50, -50, 10, 0},
    {-50, -50, 30, 0},
    {-50, -50, 50, 0},
    // dots 6-10: x -30 to 50, step 20; y -50; z 50
    {-30, -50, 50, 0},
    {-10, -50, 50, 0},
    {10, -50, 50, 0},
    {30, -50, 50, 0},
    {50, -50, 50, 0},
    // dots 11-15: x 50; y -50; z 30 to -50, step -20
    {50, -50, 30, 0},
    {50, -50, 10, 0},
    {50, -50, -10, 0},
    {50, -50, -30, 0},
    {50, -50, -50, 0},
    // dots 16-19: x 30 to -30, step -20; y -50; z -50
    {30, -50, -50, 0},
    {10, -50, -50, 0},
    {-10, -50, -50, 0},
    {-30, -50, -50, 0},
    // dot 20: x 0; y 50; z 0
    {0, 50, 0, 0},
    // dots 21-29: x -45 to -5, step 5; y -40 to 40, step 10; z -45 to -5, step 5
    {-45, -40, -45, 0},
    {-40, -30, -40, 0},
    {-35, -20, -35, 0},
    {-30, -10, -30, 0},
    {-25, 0, -25, 0},
    {-20, 10, -20, 0},
    {-15, 20, -15, 0},
    {-10, 30, -10, 0},
    {-5, 40, -5, 0},
    // dots 30-38: x -45 to -5, step 5; y -40 to 40, step 10; z 45 to 5, step -5
    {-45, -40, 45, 0},
    {-40, -30, 40, 0},
    {-35, -20, 35, 0},
    {-30, -10, 30, 0},
    {-25, 0, 25, 0},
    {-20, 10, 20, 0},
    {-15, 20, 15, 0},
    {-10, 30, 10, 0},
    {-5, 40, 5, 0},
    // dots 39-47: x 45 to 5, step -5; y -40 to 40, step 10; z 45 to 5, step -5
    {45, -40, 45, 0},
    {40, -30, 40, 0},
    {35, -20, 35, 0},
    {30, -10, 30, 0},
    {25, 0, 25, 0},
    {20, 10, 20, 0},
    {15, 20, 15, 0},
    {10, 30, 10, 0},
    {5, 40, 5, 0},
    // dots 48-56: x 45 to 5, step -5; y -40 to 40, step 10; z -45 to -5, step 5
    {45, -40, -45, 0},
    {40, -30, -40, 0},
    {35, -20, -35, 0},
    {30, -10, -30, 0},
    {25, 0, -25, 0},
    {20, 10, -20, 0},
    {15, 20, -15, 0},
    {10, 30, -10, 0},
    {5, 40, -5, 0},
};
constexpr Point Diamond[kDots] = {
    // dots 0-5: x -50; y 0; z -50 to 50, step 20
    {-50, 0, -50, 0},
    {-50, 0, -30, 0},
    {-50, 0, -10, 0},
    {-50, 0, 10, 0},
    {-50, 0, 30, 0},
    {-50, 0, 50, 0},
    // dots 6-10: x -30 to 50, step 20; y 0; z 50
    {-30, 0, 50, 0},
    {-10, 0, 50, 0},
    {10, 0, 50, 0},
    {30, 0, 50, 0},
    {50, 0, 50, 0},
    // dots 11-15: x 50; y 0; z 30 to -50, step -20
    {50, 0, 30, 0},
    {50, 0, 10, 0},
    {50, 0, -10, 0},
    {50, 0, -30, 0},
    {50, 0, -50, 0},
    // dots 16-19: x 30 to -30, step -20; y 0; z -50
    {30, 0, -50, 0},
    {10, 0, -50, 0},
    {-10, 0, -50, 0},
    {-30, 0, -50, 0},
    // dot 20: x 0; y 50; z 0
    {0, 50, 0, 0},
    // dots 21-24: x 0; y -50; z 0
    {0, -50, 0, 0},
    {0, -50, 0, 0},
    {0, -50, 0, 0},
    {0, -50, 0, 0},
    // dots 25-28: x -40 to -10, step 10; y -10 to -40, step -10; z -40 to -10, step 10
    {-40, -10, -40, 0},
    {-30, -20, -30, 0},
    {-20, -30, -20, 0},
    {-10, -40, -10, 0},
    // dots 29-32: x 40 to 10, step -10; y -10 to -40, step -10; z -40 to -10, step 10
    {40, -10, -40, 0},
    {30, -20, -30, 0},
    {20, -30, -20, 0},
    {10, -40, -10, 0},
    // dots 33-36: x -40 to -10, step 10; y -10 to -40, step -10; z 40 to 10, step -10
    {-40, -10, 40, 0},
    {-30, -20, 30, 0},
    {-20, -30, 20, 0},
    {-10, -40, 10, 0},
    // dots 37-40: x 40 to 10, step -10; y -10 to -40, step -10; z 40 to 10, step -10
    {40, -10, 40, 0},
    {30, -20, 30, 0},
    {20, -30, 20, 0},
    {10, -40, 10, 0},
    // dots 41-44: x -40 to -10, step 10; y 10 to 40, step 10; z -40 to -10, step 10
    {-40, 10, -40, 0},
    {-30, 20, -30, 0},
    {-20, 30, -20, 0},
    {-10, 40, -10, 0},
    // dots 45-48: x 40 to 10, step -10; y 10 to 40, step 10; z -40 to -10, step 10
    {40, 10, -40, 0},
    {30, 20, -30, 0},
    {20, 30, -20, 0},
    {10, 40, -10, 0},
    // dots 49-52: x -40 to -10, step 10; y 10 to 40, step 10; z 40 to 10, step -10
    {-40, 10, 40, 0},
    {-30, 20, 30, 0},
    {-20, 30, 20, 0},
    {-10, 40, 10, 0},
    // dots 53-56: x 40 to 10, step -10; y 10 to 40, step 10; z 40 to 10, step -10
    {40, 10, 40, 0},
    {30, 20, 30, 0},
    {20, 30, 20, 0},
    {10, 40, 10, 0},
};
constexpr Point Cube2[kDots] = {
    // dots 0-5: x -50; y 50; z 50 to -50, step -20
    {-50, 50, 50, 0},
    {-50, 50, 30, 0},
    {-50, 50, 10, 0},
    {-50, 50, -10, 0},
    {-50, 50, -30, 0},
    {-50, 50, -50, 0},
    // dots 6-10: x -30 to 50, step 20; y 50; z -50
    {-30, 50, -50, 0},
    {-10, 50, -50, 0},
    {10, 50, -50, 0},
    {30, 50, -50, 0},
    {50, 50, -50, 0},
    // dots 11-15: x 50; y 50; z -30 to 50, step 20
    {50, 50, -30, 0},
    {50, 50, -10, 0},
    {50, 50, 10, 0},
    {50, 50, 30, 0},
    {50, 50, 50, 0},
    // dots 16-19: x 30 to -30, step -20; y 50; z 50
    {30, 50, 50, 0},
    {10, 50, 50, 0},
    {-10, 50, 50, 0},
    {-30, 50, 50, 0},
    // dots 20-25: x -50; y -50; z -50 to 50, step 20
    {-50, -50, -50, 0},
    {-50, -50, -30, 0},
    {-50, -50, -10, 0},
    {-50, -50, 10, 0},
    {-50, -50, 30, 0},
    {-50, -50, 50, 0},
    // dots 26-30: x -30 to 50, step 20; y -50; z 50
    {-30, -50, 50, 0},
    {-10, -50, 50, 0},
    {10, -50, 50, 0},
    {30, -50, 50, 0},
    {50, -50, 50, 0},
    // dots 31-35: x 50; y -50; z 30 to -50, step -20
    {50, -50, 30, 0},
    {50, -50, 10, 0},
    {50, -50, -10, 0},
    {50, -50, -30, 0},
    {50, -50, -50, 0},
    // dots 36-39: x 30 to -30, step -20; y -50; z -50
    {30, -50, -50, 0},
    {10, -50, -50, 0},
    {-10, -50, -50, 0},
    {-30, -50, -50, 0},
    // dots 40-43: x -50; y 30 to -30, step -20; z -30 to 30, step 20
    {-50, 30, -30, 0},
    {-50, 10, -10, 0},
    {-50, -10, 10, 0},
    {-50, -30, 30, 0},
    // dots 44-47: x 30 to -30, step -20; y 30 to -30, step -20; z -50
    {30, 30, -50, 0},
    {10, 10, -50, 0},
    {-10, -10, -50, 0},
    {-30, -30, -50, 0},
    // dots 48-51: x 50; y 30 to -30, step -20; z 30 to -30, step -20
    {50, 30, 30, 0},
    {50, 10, 10, 0},
    {50, -10, -10, 0},
    {50, -30, -30, 0},
    // dots 52-55: x -30 to 30, step 20; y 30 to -30, step -20; z 50
    {-30, 30, 50, 0},
    {-10, 10, 50, 0},
    {10, -10, 50, 0},
    {30, -30, 50, 0},
    // dot 56: x -50; y -50; z 50
    {-50, -50, 50, 0},
};
constexpr Point Arrow[kDots] = {
    // dots 0-10: x -50 to 0, step 5; y 0; z 0
    {-50, 0, 0, 0},
    {-45, 0, 0, 0},
    {-40, 0, 0, 0},
    {-35, 0, 0, 0},
    {-30, 0, 0, 0},
    {-25, 0, 0, 0},
    {-20, 0, 0, 0},
    {-15, 0, 0, 0},
    {-10, 0, 0, 0},
    {-5, 0, 0, 0},
    {0, 0, 0, 0},
    // dots 11-20: x 50 to 5, step -5; y 0; z 0
    {50, 0, 0, 0},
    {45, 0, 0, 0},
    {40, 0, 0, 0},
    {35, 0, 0, 0},
    {30, 0, 0, 0},
    {25, 0, 0, 0},
    {20, 0, 0, 0},
    {15, 0, 0, 0},
    {10, 0, 0, 0},
    {5, 0, 0, 0},
    // dots 21-29: x 50 to 10, step -5; y 0 to 40, step 5; z 0
    {50, 0, 0, 0},
    {45, 5, 0, 0},
    {40, 10, 0, 0},
    {35, 15, 0, 0},
    {30, 20, 0, 0},
    {25, 25, 0, 0},
    {20, 30, 0, 0},
    {15, 35, 0, 0},
    {10, 40, 0, 0},
    // dots 30-38: x 50 to 10, step -5; y 0 to -40, step -5; z 0
    {50, 0, 0, 0},
    {45, -5, 0, 0},
    {40, -10, 0, 0},
    {35, -15, 0, 0},
    {30, -20, 0, 0},
    {25, -25, 0, 0},
    {20, -30, 0, 0},
    {15, -35, 0, 0},
    {10, -40, 0, 0},
    // dots 39-47: x 50 to 10, step -5; y 0; z 0 to 40, step 5
    {50, 0, 0, 0},
    {45, 0, 5, 0},
    {40, 0, 10, 0},
    {35, 0, 15, 0},
    {30, 0, 20, 0},
    {25, 0, 25, 0},
    {20, 0, 30, 0},
    {15, 0, 35, 0},
    {10, 0, 40, 0},
    // dots 48-56: x 50 to 10, step -5; y 0; z 0 to -40, step -5
    {50, 0, 0, 0},
    {45, 0, -5, 0},
    {40, 0, -10, 0},
    {35, 0, -15, 0},
    {30, 0, -20, 0},
    {25, 0, -25, 0},
    {20, 0, -30, 0},
    {15, 0, -35, 0},
    {10, 0, -40, 0},
};

namespace {

// The target of each morph by ObjNum (1..6), in the order of the cycle.
const Point* const kTargets[7] = {nullptr, Cube, Triangle, Diamond, Cube2, Arrow, Sphere};

// One unit of a coordinate toward its target; a move keeps the morph running.
void Approach(int16_t& c, int16_t target) {
  if (c < target) {
    c = wrap16(c + 1);
    NextObj = 1;
  }
  if (c > target) {
    c = wrap16(c - 1);
    NextObj = 1;
  }
}

// An angle stepped past either end of 0..359 comes back in at the other end: below 0 it becomes
// 359 whatever it was, so 0 - 2 gives 359 and not 358, as the original does.
void KeepInCircle(int16_t& a) {
  if (a < 0) a = 359;
  if (a > 359) a = 0;
}

// One coordinate of the start-up cloud from a draw of 0..32767: -75..74.
int16_t Scatter() {
  const int32_t v = Random();
  return wrap16(v * 150 / 32768 - 75);
}

}  // namespace

// The routines below call the dot index `dot`: the name p belongs to the working palette.

void MakeSphere() {
  const int16_t r = 50;
  for (int16_t dot = 0; dot < 20; ++dot) {
    const int16_t a = wrap16(18 * dot);
    const int16_t X = sar(wrap16(Cos(a) * r * 2), 8);
    const int16_t Y = sar(wrap16(Sin[a] * r * 2), 8);
    Sphere[dot] = {X, Y, 0, 0};
    Sphere[20 + dot] = {X, 0, Y, 0};
  }
  for (int dot = 40; dot < kDots; ++dot) Sphere[dot] = {0, 0, 0, 0};
}

void RandObj() {
  SeedRandom(pc::time_of_day());
  for (Point& d : Obj) {
    d.x = Scatter();
    d.y = Scatter();
    d.z = Scatter();
  }
}

void Cube2Obj() {
  for (int dot = 0; dot < kDots; ++dot) {
    Obj[dot].x = Cube[dot].x;
    Obj[dot].y = Cube[dot].y;
    Obj[dot].z = Cube[dot].z;
  }
}

// A dot of the start-up cloud can project just outside page (a row above it or two below, until
// the first morph has brought every coordinate within -50..50). Such a dot keeps its offset in Old
// but is neither plotted nor, in the next frame, erased: page has no room for it, and every erase
// then clears exactly a byte that was plotted.
void Rot3d() {
  const int16_t Xc = 100, Yc = 60, Zc = 400;

  // The morph schedule: a held shape stands for 500 frames before the next morph starts.
  count = static_cast<Word>(count + 1);
  if (count == 500) NextObj = 1;

  Xang = wrap16(Xang + 3);
  Yang = wrap16(Yang + 1);
  Zang = wrap16(Zang - 2);
  KeepInCircle(Xang);
  KeepInCircle(Yang);
  KeepInCircle(Zang);

  // Only the bytes lit in the last frame are cleared, never the whole page; all of them before
  // anything is plotted, so a dot landing where an old one was still shows.
  for (const Point& d : Obj) {
    if (d.Old < kPageSize) page[d.Old] = 0;
  }

  if (NextObj == 1) {
    count = 0;
    NextObj = 0;
    const Point* target = kTargets[ObjNum];
    for (int dot = 0; dot < kDots; ++dot) {
      Approach(Obj[dot].x, target[dot].x);
      Approach(Obj[dot].y, target[dot].y);
      Approach(Obj[dot].z, target[dot].z);
    }
    // A morph frame in which nothing moved ends the morph and picks the next target.
    if (NextObj == 0) ObjNum = wrap16(ObjNum + 1);
    if (ObjNum == 7) ObjNum = 1;
  }

  // Sin is scaled by 128, so doubling and shifting by 8 keeps the first two rotations in model
  // units; the third keeps its results scaled by 256 for the perspective division.
  const int16_t cx = Cos(Xang), sx = Sin[Xang];
  const int16_t cy = Cos(Yang), sy = Sin[Yang];
  const int16_t cz = Cos(Zang), sz = Sin[Zang];
  for (Point& d : Obj) {
    const int16_t x = d.x, y = d.y, z = d.z;
    const int16_t Yt = sar(wrap16(2 * y * cx - 2 * z * sx), 8);
    const int16_t Zt = sar(wrap16(2 * y * sx + 2 * z * cx), 8);
    const int16_t Xt = sar(wrap16(2 * x * cy - 2 * Zt * sy), 8);
    const int16_t tz = sar(wrap16(2 * x * sy + 2 * Zt * cy), 8);
    int16_t tx = wrap16(2 * Xt * cz - 2 * Yt * sz);
    int16_t ty = wrap16(2 * Xt * sz + 2 * Yt * cz);
    // tz lies within -128..127, so the divisor is at least 272.
    tx = wrap16(tdiv(tx, wrap16(tz + Zc)) + Xc);
    ty = wrap16(tdiv(ty, wrap16(tz + Zc)) + Yc);
    d.Old = static_cast<Word>(ty * kPageWidth + tx);
    // Nearer dots (negative tz) get higher indices, the brighter end of the depth ramp.
    if (d.Old < kPageSize) page[d.Old] = static_cast<Byte>(171 - tdiv(tz, 11));
  }

  DRAW_BITMAP(page, kLeftCopyX, kCopyY, kPageWidth, kPageHeight);
  DRAW_BITMAP(page, kRightCopyX, kCopyY, kPageWidth, kPageHeight);
}

void ResetObjects() {
  for (Point& d : Obj) d = {0, 0, 0, 0};
  for (Point& d : Sphere) d = {0, 0, 0, 0};
  for (Byte& b : page) b = 0;
  count = 0;
  NextObj = 1;
  ObjNum = 1;
  Xang = 180;
  Yang = 0;
  Zang = 90;
  ResetRandom();
}

}  // namespace intro
