// Placeholder module until the composed one is embedded.
#include "intro/VUX.h"

namespace intro {
const Byte music[1] = {0};
const Word music_size = 0;
}  // namespace intro
