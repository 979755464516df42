// The BIOS: the video service (int 10h) with the mode tables it loads into the VGA, the keyboard
// service (int 16h) over the keyboard's buffer, and the timer tick it passes on to the program's
// hook (int 1Ch).
#pragma once

#include <cstdint>

#include "pc/keyboard.h"
#include "pc/mouse.h"
#include "pc/regs.h"
#include "pc/scheduler.h"
#include "pc/vga.h"

namespace pc {

class Bios {
 public:
  using TickHook = void (*)();

  Bios(Scheduler& clock, Vga& vga, Keyboard& keyboard, Mouse& mouse)
      : clock_(clock), vga_(vga), keyboard_(keyboard), mouse_(mouse) {}

  void video_service(Regs& r);     // int 10h
  void keyboard_service(Regs& r);  // int 16h

  // AH=00h: sets mode 03h or 13h (bit 7 set: keeps video memory); other modes are ignored.
  void set_mode(uint8_t mode);
  // AH=0Eh: a character at the cursor, which moves on (wrapping and scrolling in text mode).
  void teletype(uint8_t ch);
  uint8_t video_mode() const { return video_mode_; }
  uint8_t cursor_column() const { return cursor_col_; }

  // Int 1Ch: installs `hook` and returns the one it replaces (nullptr: the BIOS's own, which
  // does nothing).
  TickHook set_tick_hook(TickHook hook) {
    const TickHook old = tick_hook_;
    tick_hook_ = hook;
    return old;
  }
  bool tick_hooked() const { return tick_hook_ != nullptr; }
  // IRQ 0: the BIOS's handler and the program's hook.
  void timer_interrupt();

 private:
  void set_cursor(uint8_t row, uint8_t col);
  // The next word for AH=00h and AH=01h: the enhanced keyboard's extra words dropped or turned
  // into the classic ones.
  bool classic_key(uint16_t& word);

  Scheduler& clock_;
  Vga& vga_;
  Keyboard& keyboard_;
  Mouse& mouse_;
  uint8_t video_mode_ = 3;
  uint8_t cursor_col_ = 0, cursor_row_ = 0;
  uint16_t cursor_type_ = 0x0607;
  TickHook tick_hook_ = nullptr;
};

}  // namespace pc
