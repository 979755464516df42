#include "host/runner.h"
#include "intro/VUX.h"

int main(int argc, char** argv) {
  return host::run_program(argc, argv, {"intro-probe", "INTPROBE", &intro::Program});
}
