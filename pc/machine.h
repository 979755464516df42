// The emulated PC as its owner (the runner, a test) sees it: power it on with a program, feed it
// input, take its frames and its sound.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace pc {

class Machine;
class Vga;
class Keyboard;
class Mouse;
class Opl2;

// A DOS program: its entry point returns the program's return code.
using ProgramEntry = int (*)();

struct MachineConfig {
  std::string command = "INTRO";       // what the DOS prompt shows before the program starts
  std::optional<int64_t> time_of_day;  // seconds since the epoch at power-on; host clock if unset
  bool opl2 = true;                    // an OPL2 at 388h/389h; without it the ports read FFh
  uint32_t sample_rate = 44100;        // sound output, 16-bit stereo frames per second
  bool sound_output = true;            // false: nobody takes the sound, so none is synthesised
};

// One displayed frame, as the beam drew it.
struct Frame {
  uint64_t number = 0;  // 1 for the first vertical retrace after power-on
  int64_t start_ps = 0;  // emulated time at which the beam began the frame's first line
  int width = 0;        // the mode's own resolution: 720x400 text, 320x240, 320x200
  int height = 0;
  bool text_mode = false;
  std::vector<uint8_t> pixels;     // width x height DAC indices, after the pel mask
  std::array<uint8_t, 768> dac{};  // the DAC at the start of the retrace, 6-bit components
  // width x height 0x00RRGGBB: each line in the colours the DAC held when the beam drew it.
  // Filled when the frame sink asks for colour, and whenever the DAC changed after the beam had
  // begun the frame (then `dac` does not give every line its colours). Empty otherwise.
  std::vector<uint32_t> rgb;
};

// A 6-bit DAC component as 8 bits: the top bits repeated into the low ones, so 0 stays 0 and 63
// becomes 255.
constexpr uint8_t expand_dac(uint8_t c) {
  return static_cast<uint8_t>((c << 2) | (c >> 4));
}

// The 256 DAC entries as 0x00RRGGBB.
inline void dac_colours(const std::array<uint8_t, 768>& dac, std::array<uint32_t, 256>& out) {
  for (size_t i = 0; i < 256; ++i) {
    out[i] = (uint32_t{expand_dac(dac[3 * i])} << 16) |
             (uint32_t{expand_dac(dac[3 * i + 1])} << 8) | expand_dac(dac[3 * i + 2]);
  }
}

// The machine calls this at the start of each vertical retrace, from inside the program's door
// call. It is where a frontend shows the frame, applies input for that frame and decides to stop.
class FrameSink {
 public:
  virtual ~FrameSink() = default;
  // Asked when the beam starts frame `number`: should it be drawn? A headless run skips the
  // frames nobody looks at. `colour`: also fill Frame::rgb.
  virtual bool wants_frame(uint64_t number, bool& colour) = 0;
  // A frame has been displayed. `frame` is only meaningful when wants_frame said yes; otherwise
  // only `number` is set.
  virtual void on_frame(Machine& machine, const Frame& frame) = 0;
};

// A key as the keyboard gives it to the BIOS: the word INT 16h returns (scan code << 8 | char).
struct KeyWord {
  uint16_t word = 0;
};

class Machine {
 public:
  explicit Machine(MachineConfig config = {});
  ~Machine();
  Machine(const Machine&) = delete;
  Machine& operator=(const Machine&) = delete;

  // Powers on (text mode 3, the DOS prompt with the command), runs `entry`, prints the prompt
  // again and returns once that screen has been displayed. Returns the program's return code, or
  // -1 if the machine was powered off before the program ended.
  int run(ProgramEntry entry, FrameSink* sink);

  // From inside on_frame: power off once the callback returns (the program is abandoned).
  void power_off() { power_off_requested_ = true; }
  bool powered_off() const { return powered_off_; }

  // Input. A key goes into the BIOS keyboard buffer (15 keys; a full buffer drops it).
  void key(uint16_t bios_word);
  // A character typed with Alt on the numeric keypad: stored with scan code 0.
  void alt_numpad(uint8_t code) { key(code); }
  void mouse_move(int x, int y);             // driver coordinates, clipped to its range
  void mouse_button(int button, bool down);  // 0 left, 1 right

  // Sound produced since the last call: interleaved 16-bit stereo frames at the configured rate.
  void take_samples(std::vector<int16_t>& out);

  // Emulated time since power-on, in picoseconds.
  int64_t now_ps() const;
  uint64_t frames_displayed() const;
  const MachineConfig& config() const { return config_; }

  // The devices, for tests and the runner.
  Vga& vga();
  Keyboard& keyboard();
  Mouse& mouse();

  // The machine serving the calling thread's program (for the door functions).
  static Machine* current();

  struct Impl;
  Impl& impl() { return *impl_; }

 private:
  MachineConfig config_;
  std::unique_ptr<Impl> impl_;
  bool power_off_requested_ = false;
  bool powered_off_ = false;
  friend struct Impl;
};

}  // namespace pc
