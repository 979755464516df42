#include "host/runner.h"
#include "pattern/pattern.h"

int main(int argc, char** argv) {
  return host::run_program(argc, argv, {"pattern-probe", "PATPROBE", &pattern::Program});
}
