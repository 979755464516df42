// What shows a run to a person: a window with sound, or nothing at all (headless).
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "pc/machine.h"

namespace host {

class Frontend {
 public:
  virtual ~Frontend() = default;
  // A displayed frame (drawn in full and in colour): show it, hold the emulated clock to the
  // wall clock, hand the host's input to the machine. May power the machine off.
  virtual void on_frame(pc::Machine& machine, const pc::Frame& frame) = 0;
  // The sound the machine produced since the last call.
  virtual void on_sound(std::span<const int16_t> samples) = 0;
  // Whether the sound is played (there is an audio device).
  virtual bool plays_sound() const = 0;
};

}  // namespace host
