#include "dos/runtime.h"
#include "pattern/pattern.h"

extern "C" int dos_program() {
  return pattern::Program();
}
