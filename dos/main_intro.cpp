#include "dos/runtime.h"
#include "intro/VUX.h"

extern "C" int dos_program() {
  return intro::Program();
}
