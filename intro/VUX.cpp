#include "intro/VUX.h"

namespace intro {
const int16_t Sin[360] = {};
const int8_t Pal[768] = {};
int8_t p[768];
int8_t defpal[768];
void main() {}
void ResetSpine() {}
int Program() {
  main();
  return 0;
}
}  // namespace intro
