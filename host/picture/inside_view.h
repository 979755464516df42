// The inside view: how the show is made, drawn beside the picture from what the machine holds at
// a retrace. Video memory as the VGA holds it (in an unchained 256-colour mode the whole virtual
// screen, with the visible window where the display start and the panning put it), the DAC as a
// 16 x 16 grid, the FM chip's nine channels, the beam with the program's retrace waits and its
// tick handler, and the readings. It only reads the machine, through its owner's accessors, and
// is drawn only when someone looks at it; the window, the page and the videos all draw it here.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "host/picture/colour.h"
#include "host/picture/layout.h"
#include "host/picture/video_picture.h"
#include "pc/machine.h"

namespace host {

// One of the FM chip's channels, from the registers as last written.
struct FmChannel {
  bool key_on = false;    // register B0h bit 5
  int f_number = 0;       // A0h and B0h bits 1-0
  int block = 0;          // B0h bits 4-2
  int carrier_level = 0;  // the carrier's total level: 0 loudest, 63 the softest (-47.25 dB)
  // The note nearest the frequency, as a MIDI number (A-4 is 69); none at F-number 0.
  std::optional<int> note;
};

struct FmState {
  bool present = false;  // an OPL2 answers
  std::array<FmChannel, 9> channels{};
  bool rhythm = false;  // BDh bit 5: channels 6 to 8 play the five drums
  uint8_t drums = 0;    // BDh bits 4-0: bass drum, snare, tom-tom, cymbal, hi-hat
};

// The chip's state from its 256 registers.
FmState fm_state(std::span<const uint8_t, 256> regs, bool present);
// The frequency of an F-number in a block, on the chip's 3.58 MHz clock (49716 Hz sample rate):
// F-number x 49716 / 2^(20 - block).
double fm_frequency(int f_number, int block);
// The MIDI note nearest `hz`, in 0..127; none outside that range.
std::optional<int> nearest_note(double hz);
// A note as trackers write it: "C-4", "C#4", "A-4" (MIDI 60, 61, 69).
std::string note_name(int midi);

// Video memory as the CRTC scans it in an unchained 256-colour mode (Mode X): rows of `width`
// pixels from address 0, four planes side by side, and the visible window on it.
struct VirtualScreen {
  int width = 0, height = 0;  // pixels
  uint16_t display_start = 0;
  int panning = 0;  // pixels
  Rect window;      // the visible window: at the display start, moved by the panning
};
// Of the machine as it stands, whose frames are `frame_w` x `frame_h`; none unless the VGA is in
// an unchained 256-colour mode.
std::optional<VirtualScreen> virtual_screen(const pc::Machine& machine, int frame_w, int frame_h);

// The mode as a person names it: "Mode X", "Mode 13h", "Text mode 3", with its size.
std::string mode_name(const pc::Machine& machine, const pc::Frame& frame);

class InsideView {
 public:
  // The view's size at one pixel a pixel; shown larger by whole multiples only.
  static constexpr int kWidth = 1104, kHeight = 600;
  // The frames of the beam strip, a row each, written in turn.
  static constexpr int kBeamFrames = 24;

  // `marks`: where on the virtual screen the program draws each pass (the intro's two copies of
  // the dot object and its writer's band), marked lightly.
  explicit InsideView(std::span<const Rect> marks = {});
  ~InsideView();
  InsideView(InsideView&&) noexcept;
  InsideView& operator=(InsideView&&) noexcept;

  // The machine as it stands at the retrace that displays `frame`. Only what differs from the
  // last drawing is drawn again.
  void draw(const pc::Machine& machine, const pc::Frame& frame);
  // The host's pointer over the view, in view pixels (none: away), named at the next draw().
  void set_pointer(std::optional<std::pair<int, int>> at) { pointer_ = at; }

  // kWidth x kHeight pixels, 0x00RRGGBB, rows packed.
  std::span<const uint32_t> pixels() const { return pixels_; }
  // The rectangles of pixels the last draw() changed (all of the view the first time): every
  // pixel that differs from before lies in one of them.
  const std::vector<Rect>& changed() const { return changed_; }
  // Those rectangles with their pixels, for a video.
  SidePicture changes() const;
  // What the last draw() showed of the FM chip.
  const FmState& fm() const { return fm_; }

  // Where things are, in view pixels.
  static Rect screen_area();  // video memory
  static Rect palette_cell(int entry);
  static std::optional<int> palette_entry_at(int x, int y);
  // The key of MIDI note `midi` (12 to 107) in channel `channel`'s lane.
  static Rect fm_key(int channel, int midi);
  // The lamp that is lit while a channel's key is on.
  static Rect fm_lamp(int channel);

  // The colours of the view's own marks.
  static constexpr uint32_t kWindowColour = 0xFFD23C;  // the visible window's outline
  static constexpr uint32_t kNoteOnColour = 0x4CE08A;  // a sounding note, a lit lamp
  static constexpr uint32_t kWaitColour = 0x3FA0FF;    // the program waits for the retrace
  static constexpr uint32_t kTickColour = 0xFF8A3C;    // the tick handler runs

 private:
  struct Canvas;
  struct Shown;  // what the view shows now, to tell what changes
  void draw_screen(Canvas& c, const pc::Machine& machine, const pc::Frame& frame);
  void draw_virtual_screen(Canvas& c, const pc::Machine& machine, const VirtualScreen& vs);
  void draw_frame(Canvas& c, const pc::Frame& frame);
  void draw_readings(Canvas& c, const pc::Machine& machine, const pc::Frame& frame);
  void draw_beam(Canvas& c, const pc::Machine& machine);
  void draw_palette(Canvas& c, const pc::Machine& machine);
  void draw_fm(Canvas& c, const pc::Machine& machine);

  std::vector<Rect> marks_;
  std::optional<std::pair<int, int>> pointer_;
  std::vector<uint32_t> pixels_;
  std::vector<Rect> changed_;
  std::unique_ptr<Shown> shown_;
  FmState fm_;
  Palette colours_{};
  std::vector<pc::BeamActivity> activity_;
};

}  // namespace host
