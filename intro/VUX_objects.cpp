// The dot-object engine: shapes, the live object, and one frame of it per pass.
#include "intro/VUX.h"

namespace intro {

Byte page[kPageWidth * kPageHeight];
Point Obj[kDots];
const Point Cube[kDots] = {}, Triangle[kDots] = {}, Diamond[kDots] = {}, Cube2[kDots] = {},
            Arrow[kDots] = {};
Point Sphere[kDots];
Word count;
int16_t NextObj, ObjNum, Xang, Yang, Zang;

void MakeSphere() {}
void RandObj() {}
void Cube2Obj() {}
void Rot3d() {}
void ResetObjects() {}

}  // namespace intro
