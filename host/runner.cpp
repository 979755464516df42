#include "host/runner.h"

namespace host {

int run_program(int, char**, const ProgramInfo& program) {
  pc::Machine machine;
  return machine.run(program.entry, nullptr);
}

}  // namespace host
