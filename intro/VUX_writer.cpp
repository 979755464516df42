// The big-font text writer.
#include "intro/VUX.h"

namespace intro {

const char text[27 * 23] = {};
const Byte* chrs[256];
int16_t wline, wpoint;

void InitChrs() {}
void Writer() {}
void ResetWriter() {}

}  // namespace intro
