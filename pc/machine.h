// The emulated PC as its owner (the runner, a test) sees it: power it on with a program, feed it
// input, take its frames and its sound, look into its devices.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "pc/frame.h"
#include "pc/keys.h"
#include "pc/vga_registers.h"

namespace pc {

class Board;
class Opl2;

// A stretch of the program's time that the machine traces for a debugger's view (see
// Machine::beam_activity).
struct BeamActivity {
  enum class Kind : uint8_t {
    kRetrace,      // a vertical retrace starts (no length)
    kRetraceWait,  // the program polls input status 1 until the retrace bit is what it wants
    kTickHandler,  // the program's user tick handler (int 1Ch) runs
  };
  Kind kind = Kind::kRetrace;
  int64_t start_ps = 0;
  int64_t end_ps = 0;  // -1 while it lasts
};

// The VGA's frame timing as its registers give it, in scan lines from the first visible one.
struct FrameTiming {
  int lines = 0;          // the vertical total
  int visible_lines = 0;  // the vertical display end
  int retrace_start = 0;  // the line at which vertical sync starts
  int retrace_end = 0;    // the first line after it
};

// A DOS program: its entry point returns the program's return code.
using ProgramEntry = int (*)();

struct MachineConfig {
  std::string command = "INTRO";       // what the DOS prompt shows before the program starts
  std::optional<int64_t> time_of_day;  // seconds since the epoch at power-on; host clock if unset
  bool opl2 = true;                    // an OPL2 at 388h/389h; without it the ports read FFh
  uint32_t sample_rate = 44100;        // sound output, 16-bit stereo frames per second
  bool sound_output = true;            // false: nobody takes the sound, so none is synthesised
};

// The mouse driver's state.
struct MouseState {
  int x = 0, y = 0;      // driver coordinates
  uint16_t buttons = 0;  // bit 0 left, bit 1 right
  bool pointer_visible = false;
  uint64_t status_reads = 0;  // how often a program has asked for the position (AX=0003h)
  // The range of coordinates (640 x 200 in text mode 3 and mode 13h): from 0 to these less one.
  int range_width = 0, range_height = 0;
};

class Machine {
 public:
  explicit Machine(MachineConfig config = {});
  ~Machine();
  Machine(const Machine&) = delete;
  Machine& operator=(const Machine&) = delete;

  // Powers on a machine built afresh (text mode 3, the DOS prompt with the command), runs `entry`,
  // prints the prompt again and returns once that screen has been displayed. Returns the
  // program's return code, or -1 if the machine was powered off before the program ended. What
  // the machine holds afterwards stays until the next run.
  int run(ProgramEntry entry, FrameSink* sink);

  // From inside on_frame: power off once the callback returns (the program is abandoned).
  void power_off();
  bool powered_off() const;

  // Input, during a run. A key goes down (again while it repeats) or up; the BIOS stores the
  // word it gives in its keyboard buffer (15 keys; a full buffer drops it).
  void key(KeyStroke stroke);
  // The host keyboard's Caps Lock and Num Lock, which the emulated keyboard follows.
  void set_locks(bool caps_lock, bool num_lock);
  void mouse_move(int x, int y);             // driver coordinates, clipped to its range
  void mouse_button(int button, bool down);  // 0 left, 1 right

  // Called with every register write the OPL2 takes, at the emulated time it takes it, in this
  // run and the next (for tests and tools that follow the register stream).
  using Opl2WriteLog = std::function<void(uint8_t index, uint8_t value, int64_t now)>;
  void set_opl2_write_log(Opl2WriteLog log);

  // Sound produced since the last call: interleaved 16-bit stereo frames at the configured rate.
  void take_samples(std::vector<int16_t>& out);
  // Whether sound is synthesised from now on (see MachineConfig::sound_output), in this run and
  // the next. Switched on during a run, it starts from the FM registers as they stand.
  void set_sound_output(bool on);

  // Emulated time since power-on, in picoseconds.
  int64_t now_ps() const;
  uint64_t frames_displayed() const;
  const MachineConfig& config() const { return config_; }

  // The devices as a debugger sees them: read without touching them, no time passes.
  bool text_mode() const;
  uint8_t text_char(int row, int col) const;  // a cell of the 80x25 page the start address shows
  uint8_t text_attr(int row, int col) const;
  uint16_t display_start() const;  // the CRTC's start address as the program last set it
  uint8_t vga_register(VgaFile file, uint8_t index) const;
  std::span<const uint8_t> vga_plane(int plane) const;  // 64 KiB
  const DacTable& dac() const;
  uint8_t dac_write_index() const;
  double refresh_hz() const;
  // The same exactly: the dot clock, and the dots of a frame (its lines' dots times its lines).
  int64_t dot_clock_hz() const;
  int64_t dots_per_frame() const;
  int lines_per_frame() const;  // the CRTC's vertical total
  uint8_t video_mode() const;   // as the BIOS set it
  FrameTiming frame_timing() const;
  uint64_t timer_ticks() const;  // PIT ticks since power-on, up to the last one taken
  MouseState mouse() const;
  const Opl2& opl2() const;

  // What the program did with the beam and the timer, oldest first: the retraces, its waits on
  // input status 1 and the runs of its tick handler that ended at `since_ps` or later, or have
  // not ended yet. The machine keeps the last hundred frames or so of them; tracing them costs
  // the program no time.
  void beam_activity(int64_t since_ps, std::vector<BeamActivity>& out) const;
  // The passes the program has made in the mode it is in: the waits for a vertical retrace to
  // begin that it has finished since the BIOS last set a mode.
  uint64_t passes() const;

  // The machine serving the calling thread's program (for the door functions and tests).
  static Machine* current();

 private:
  MachineConfig config_;
  Opl2WriteLog opl2_log_;
  std::unique_ptr<Board> board_;
};

}  // namespace pc
