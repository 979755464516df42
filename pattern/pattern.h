// The pattern program: a mouse-driven palette-animation toy in mode 13h.
#pragma once

namespace pattern {

// The program as the machine starts it; returns the program's return code.
int Program();

}  // namespace pattern
