// The door (pc/api.h) on a real PC under DOS: the ports with IN and OUT, the video windows
// through FS, software interrupts through the vector table, the user tick through the
// start-up's interrupt 1Ch entry, the time of day from DOS. The CPU takes its own time.
//
// Data pointers are offsets in the data group (DS = ES = SS); the start-up has entered flat
// real mode when the group is larger than 64 KiB, so the 32-bit offsets reach all of it.
#include "dos/runtime.h"
#include "pc/api.h"

volatile pc::TickHandler dos_tick_handler = nullptr;

namespace pc {

namespace {

uint16_t data_group() {
  uint16_t ds;
  asm("movw %%ds, %0" : "=r"(ds));
  return ds;
}

// REP MOVSB from the data group to seg:off for n bytes that do not cross the end of the
// segment.
inline void copy_out(uint16_t seg, uint16_t off, const uint8_t* src, uint32_t n) {
  uint32_t di = off;
  asm volatile(
      "pushw %%es\n\t"
      "movw %w3, %%es\n\t"
      "addr32 rep movsb\n\t"
      "popw %%es"
      : "+S"(src), "+D"(di), "+c"(n)
      : "r"(seg)
      : "memory");
}

// A byte or a word at seg:off, through FS; the move takes its size from the register ("q": one
// with a byte part).
template <typename T>
T peek(uint16_t seg, uint16_t off) {
  T v;
  asm volatile("movw %w1, %%fs\n\tmov %%fs:(%2), %0" : "=q"(v) : "r"(seg), "r"(uint32_t{off}));
  return v;
}

template <typename T>
void poke(uint16_t seg, uint16_t off, T value) {
  asm volatile("movw %w0, %%fs\n\tmov %2, %%fs:(%1)" : : "r"(seg), "r"(uint32_t{off}), "q"(value));
}

}  // namespace

uint8_t inb(uint16_t port) {
  uint8_t v;
  asm volatile("inb %w1, %b0" : "=a"(v) : "Nd"(port));
  return v;
}

void outb(uint16_t port, uint8_t value) {
  asm volatile("outb %b0, %w1" : : "a"(value), "Nd"(port));
}

void outw(uint16_t port, uint16_t value) {
  asm volatile("outw %w0, %w1" : : "a"(value), "Nd"(port));
}

uint8_t poll(uint16_t port, uint8_t mask, uint8_t value) {
  for (;;) {
    const uint8_t v = inb(port);
    if ((v & mask) == value) return v;
  }
}

uint8_t peekb(uint16_t seg, uint16_t off) {
  return peek<uint8_t>(seg, off);
}

void pokeb(uint16_t seg, uint16_t off, uint8_t value) {
  poke(seg, off, value);
}

uint16_t peekw(uint16_t seg, uint16_t off) {
  return peek<uint16_t>(seg, off);
}

void pokew(uint16_t seg, uint16_t off, uint16_t value) {
  poke(seg, off, value);
}

void rep_movsb(uint16_t seg, uint16_t off, const uint8_t* src, uint16_t count) {
  // The destination offset wraps at the end of the segment, as DI does.
  const uint32_t first = off + uint32_t{count} > 0x10000 ? 0x10000 - off : count;
  copy_out(seg, off, src, first);
  if (first < count) copy_out(seg, 0, src + first, count - first);
}

void rep_movsb_video(uint16_t seg, uint16_t dst, uint16_t src, uint16_t count) {
  uint32_t si = src, di = dst, n = count;
  asm volatile(
      "pushw %%es\n\t"
      "movw %w3, %%fs\n\t"
      "movw %w3, %%es\n\t"
      "rep movsb %%fs:(%%si), %%es:(%%di)\n\t"
      "popw %%es"
      : "+S"(si), "+D"(di), "+c"(n)
      : "r"(seg));
}

void rep_stosb(uint16_t seg, uint16_t off, uint8_t value, uint16_t count) {
  uint32_t di = off, n = count;
  asm volatile(
      "pushw %%es\n\t"
      "movw %w3, %%es\n\t"
      "rep stosb\n\t"
      "popw %%es"
      : "+D"(di), "+c"(n)
      : "a"(value), "r"(seg));
}

void intr(uint8_t vector, Regs& regs) {
  // The end of the program goes through the start-up, which puts every vector back first.
  if (vector == 0x21 && regs.ah() == 0x4C) dos_exit(regs.al());
  if (vector == 0x21 && regs.ah() == 0x00) dos_exit(0);
  // No handler at all (a mouse driver that is not loaded): nothing answers, the registers stay.
  uint32_t handler;
  asm volatile("movw %w1, %%fs\n\tmovl %%fs:(%2), %0"
               : "=r"(handler)
               : "r"(uint16_t{0}), "r"(uint32_t{vector} * 4u));
  if (handler == 0) return;

  IntFrame f{regs.ax, regs.bx, regs.cx, regs.dx, regs.si,
             regs.di, regs.bp, regs.ds, regs.es, regs.flags};
  const uint16_t group = data_group();
  if (f.es == 0) f.es = group;
  if (regs.data) {
    // DS:DX for the object, normalised so that any offset in the group has a far address.
    const auto linear = reinterpret_cast<uint32_t>(regs.data);
    f.ds = static_cast<uint16_t>(group + (linear >> 4));
    f.dx = static_cast<uint16_t>(linear & 15);
  } else if (f.ds == 0) {
    f.ds = group;
  }
  dos_intr(vector, &f);
  regs.ax = f.ax;
  regs.bx = f.bx;
  regs.cx = f.cx;
  regs.dx = f.dx;
  regs.si = f.si;
  regs.di = f.di;
  regs.bp = f.bp;
  regs.ds = f.ds;
  regs.es = f.es;
  regs.flags = f.flags;
}

TickHandler set_tick_handler(TickHandler handler) {
  const TickHandler old = dos_tick_handler;
  if (handler) {
    dos_tick_handler = handler;
    dos_tick_hook(1);
  } else {
    dos_tick_hook(0);
    dos_tick_handler = nullptr;
  }
  return old;
}

namespace {

// Days from 1970-01-01 to a date of the Gregorian calendar.
int32_t days_from_civil(int32_t y, uint32_t m, uint32_t d) {
  y -= m <= 2;
  const int32_t era = (y >= 0 ? y : y - 399) / 400;
  const uint32_t yoe = static_cast<uint32_t>(y - era * 400);
  const uint32_t doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const uint32_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<int32_t>(doe) - 719468;
}

Regs dos_call(uint8_t ah) {
  Regs r;
  r.set_ah(ah);
  intr(0x21, r);
  return r;
}

}  // namespace

uint32_t time_of_day() {
  // DOS keeps local time. The date is read again after the time, in case midnight fell between.
  Regs date = dos_call(0x2A), time = dos_call(0x2C);
  const Regs again = dos_call(0x2A);
  if (again.dx != date.dx || again.cx != date.cx) {
    date = again;
    time = dos_call(0x2C);
  }
  const int32_t days = days_from_civil(date.cx, date.dh(), date.dl());
  return static_cast<uint32_t>(days) * 86400u + time.ch() * 3600u + time.cl() * 60u + time.dh();
}

void cpu(uint32_t) {}

}  // namespace pc
