#include "pattern/pattern.h"

namespace pattern {

int Program() {
  return 0;
}

}  // namespace pattern
