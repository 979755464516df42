// Music control: find the OPL2 and start the module; stop it at the end.
#include "intro/VUX.h"

namespace intro {

int16_t use_adlib;
Word segment, offs;

void StartMusic() {}
void StopMusic() {}
void ResetMusic() {}

}  // namespace intro
