#include "host/programs.h"
#include "host/runner.h"

int main(int argc, char** argv) {
  return host::run_program(argc, argv, host::kIntro);
}
