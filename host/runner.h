// The runner: options, a window or a headless run, input scripts, captures, exit codes.
#pragma once

#include "host/programs.h"

namespace host {

// The whole of an executable's main(): parses the options, runs the program, returns the exit
// code (the program's return code, or 1 and 2 for the runner's own errors).
int run_program(int argc, char** argv, const ProgramInfo& program);

}  // namespace host
