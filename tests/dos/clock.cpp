// CLOCK.EXE: the time of day as the door reads it from DOS (int 21h 2Ah and 2Ch), in seconds since
// 1970, and the day of the week that 2Ah gives (0 = Sunday), as one line on standard output.
#include "dos/runtime.h"
#include "pc/api.h"

namespace {
char line[16];
}  // namespace

extern "C" int dos_program() {
  uint32_t t = pc::time_of_day();
  char digits[10];
  int n = 0;
  do {
    digits[n++] = static_cast<char>('0' + t % 10);
    t /= 10;
  } while (t != 0);
  int at = 0;
  while (n > 0) line[at++] = digits[--n];
  pc::Regs date;
  date.set_ah(0x2A);
  pc::intr(0x21, date);
  line[at++] = ' ';
  line[at++] = static_cast<char>('0' + date.al() % 10);
  line[at++] = '\r';
  line[at++] = '\n';
  line[at] = '$';
  pc::Regs r;
  r.set_ah(0x09);
  r.data = line;
  pc::intr(0x21, r);
  return 0;
}
