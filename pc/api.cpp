// The door functions: each acts on the board of the calling thread's run.
#include "pc/api.h"

#include <algorithm>

#include "pc/board.h"
#include "pc/cost.h"
#include "pc/vga_registers.h"

namespace pc {

namespace {

Board& m() {
  return *t_running;
}

// Linear address within the video window A0000h-BFFFFh, or -1.
inline int32_t video_addr(uint16_t seg, uint16_t off) {
  const uint32_t linear = (static_cast<uint32_t>(seg) << 4) + off;
  if (linear < 0xA0000 || linear >= 0xC0000) return -1;
  return static_cast<int32_t>(linear - 0xA0000);
}

}  // namespace

uint8_t inb(uint16_t port) {
  auto& mc = m();
  mc.clock.sync();
  return mc.ports.in(port);
}

uint8_t poll(uint16_t port, uint8_t mask, uint8_t value) {
  auto& mc = m();
  if (port != vga::kInputStatus1) {
    for (;;) {
      mc.clock.sync();
      const uint8_t v = mc.ports.in(port);
      if ((v & mask) == value) return v;
    }
  }
  // A wait on the beam: traced for the debugger's view, at no cost to the program.
  mc.clock.sync();
  const uint64_t traced = mc.beam_log.begin(BeamActivity::Kind::kRetraceWait, mc.clock.now());
  for (;;) {
    mc.clock.sync();
    const uint8_t v = mc.ports.in(port);
    if ((v & mask) == value) {
      mc.beam_log.end(traced, mc.clock.now());
      if ((mask & vga::kStatusVerticalRetrace) && (value & vga::kStatusVerticalRetrace)) {
        mc.beam_log.pass_done();
      }
      return v;
    }
    // Every further read before the masked bits change, or before the next tick or retrace,
    // returns the same: count them at once.
    const int64_t now = mc.clock.now();
    const int64_t stop = std::min(mc.vga.masked_change(now, mask), mc.clock.next_event());
    if (stop > now)
      mc.clock.charge((stop - now + cost::kVgaPort - 1) / cost::kVgaPort * cost::kVgaPort);
  }
}

void outb(uint16_t port, uint8_t value) {
  auto& mc = m();
  mc.clock.sync();
  mc.ports.out(port, value);
}

void outw(uint16_t port, uint16_t value) {
  auto& mc = m();
  mc.clock.sync();
  mc.ports.out(port, static_cast<uint8_t>(value));
  mc.ports.out(static_cast<uint16_t>(port + 1), static_cast<uint8_t>(value >> 8));
}

uint8_t peekb(uint16_t seg, uint16_t off) {
  auto& mc = m();
  mc.clock.sync();
  const int32_t a = video_addr(seg, off);
  const uint8_t v = a < 0 ? 0xFF : mc.vga.read_mem(static_cast<uint32_t>(a), mc.clock.now());
  mc.clock.charge(cost::kVideoRead);
  return v;
}

void pokeb(uint16_t seg, uint16_t off, uint8_t value) {
  auto& mc = m();
  mc.clock.sync();
  const int32_t a = video_addr(seg, off);
  if (a >= 0) mc.vga.write_mem(static_cast<uint32_t>(a), value, mc.clock.now());
  mc.clock.charge(cost::kVideoWrite);
}

uint16_t peekw(uint16_t seg, uint16_t off) {
  const uint8_t lo = peekb(seg, off);
  return static_cast<uint16_t>(lo | (peekb(seg, static_cast<uint16_t>(off + 1)) << 8));
}

void pokew(uint16_t seg, uint16_t off, uint16_t value) {
  pokeb(seg, off, static_cast<uint8_t>(value));
  pokeb(seg, static_cast<uint16_t>(off + 1), static_cast<uint8_t>(value >> 8));
}

namespace {
// A string instruction runs in pieces that end at the next event, so a tick or a retrace falls
// between the same two bytes as it would between single accesses.
template <typename Fn>
[[gnu::noinline]] void string_pieces(uint16_t seg, uint16_t off, uint16_t count, int64_t per_byte,
                                     Fn fn) {
  auto& mc = m();
  uint32_t done = 0;
  while (done < count) {
    mc.clock.sync();
    uint32_t n = count - done;
    const int64_t room = mc.clock.next_event() - mc.clock.now();
    if (room <= 0)
      n = 1;
    else if (per_byte * n > room)
      n = static_cast<uint32_t>((room + per_byte - 1) / per_byte);
    const uint16_t o = static_cast<uint16_t>(off + done);
    // A piece that would wrap the offset is split at the wrap.
    if (o + n > 0x10000) n = 0x10000 - o;
    const int32_t a = video_addr(seg, o);
    const int32_t last = video_addr(seg, static_cast<uint16_t>(o + n - 1));
    if (a >= 0 && last >= 0 && last >= a) fn(static_cast<uint32_t>(a), done, n);
    mc.clock.charge(per_byte * n);
    done += n;
  }
}

template <typename Fn>
void string_op(uint16_t seg, uint16_t off, uint16_t count, int64_t per_byte, Fn&& fn) {
  if (count == 0) return;
  auto& mc = m();
  // Most strings lie inside the video window and end before the next event: one piece.
  mc.clock.sync();
  const uint32_t linear = (static_cast<uint32_t>(seg) << 4) + off;
  if (off + count <= 0x10000 && linear >= 0xA0000 && linear + count <= 0xC0000 &&
      per_byte * count <= mc.clock.next_event() - mc.clock.now()) {
    fn(linear - 0xA0000, 0, count);
    mc.clock.charge(per_byte * count);
    return;
  }
  string_pieces(seg, off, count, per_byte, fn);
}
}  // namespace

void rep_movsb(uint16_t seg, uint16_t off, const uint8_t* src, uint16_t count) {
  auto& mc = m();
  string_op(seg, off, count, cost::kVideoWrite, [&](uint32_t a, uint32_t done, uint32_t n) {
    mc.vga.write_block(a, src + done, n, mc.clock.now());
  });
}

void rep_stosb(uint16_t seg, uint16_t off, uint8_t value, uint16_t count) {
  auto& mc = m();
  string_op(seg, off, count, cost::kVideoWrite, [&](uint32_t a, uint32_t, uint32_t n) {
    mc.vga.fill_block(a, value, n, mc.clock.now());
  });
}

void rep_movsb_video(uint16_t seg, uint16_t dst, uint16_t src, uint16_t count) {
  auto& mc = m();
  string_op(seg, dst, count, cost::kVideoRead + cost::kVideoWrite,
            [&](uint32_t a, uint32_t done, uint32_t n) {
              const int32_t s = video_addr(seg, static_cast<uint16_t>(src + done));
              if (s >= 0) mc.vga.copy_block(a, static_cast<uint32_t>(s), n, mc.clock.now());
            });
}

void intr(uint8_t vector, Regs& regs) {
  auto& mc = m();
  mc.clock.sync();
  mc.intr(vector, regs);
}

TickHandler set_tick_handler(TickHandler handler) {
  auto& mc = m();
  mc.clock.sync();
  const TickHandler old = mc.bios.set_tick_hook(handler);
  mc.clock.charge(cost::kIntCall);
  return old;
}

uint32_t time_of_day() {
  auto& mc = m();
  mc.clock.sync();
  return static_cast<uint32_t>(mc.epoch_at_power_on + mc.clock.now() / cost::kPicosecondsPerSecond);
}

void cpu(uint32_t cycles) {
  m().clock.charge(cost::cycles(cycles));
}

}  // namespace pc
