#include "pc/dos.h"

#include "pc/cost.h"

namespace pc {

void Dos::print(const char* s) {
  for (; *s; ++s) put(static_cast<uint8_t>(*s));
}

void Dos::service(Regs& r) {
  clock_.charge(cost::kDosCall);
  switch (r.ah()) {
    case 0x01: {
      // Read a character with echo. An extended key gives 0 now and its scan code next time.
      if (pending_scan_) {
        r.set_al(*pending_scan_);
        pending_scan_.reset();
        return;
      }
      Regs k;
      bios_.keyboard_service(k);  // AH=00h: wait for a key and take it
      const uint8_t ch = k.al();
      if (ch == 0) {
        pending_scan_ = k.ah();
      } else {
        bios_.teletype(ch);
      }
      r.set_al(ch);
      return;
    }
    case 0x09: {
      // Print a '$'-terminated string; DS:DX is given as the program-image address in `data`.
      // Each byte goes through the console device, which expands a tab to blanks up to the next
      // multiple of 8 columns and hands everything else to the BIOS teletype (CR, LF, BS, bell,
      // wrap at column 80, scroll at the bottom row).
      if (const auto* s = static_cast<const uint8_t*>(r.data))
        for (; *s != '$'; ++s) {
          if (*s != '\t') {
            put(*s);
            continue;
          }
          for (int n = 8 - bios_.cursor_column() % 8; n > 0; --n) put(' ');
        }
      r.set_al('$');
      return;
    }
    case 0x4C:
      throw ProgramExit{r.al()};
    default:
      return;
  }
}

}  // namespace pc
