// The door functions: each acts on the machine that runs the calling thread's program.
#include "pc/api.h"

#include <algorithm>

#include "pc/impl.h"

namespace pc {

namespace {

Machine::Impl& m() {
  return *t_running;
}

// Linear address within the video window A0000h-BFFFFh, or -1.
inline int32_t video_addr(uint16_t seg, uint16_t off) {
  const uint32_t linear = (static_cast<uint32_t>(seg) << 4) + off;
  if (linear < 0xA0000 || linear >= 0xC0000) return -1;
  return static_cast<int32_t>(linear - 0xA0000);
}

inline bool vga_port(uint16_t port) {
  return port >= 0x3B0 && port <= 0x3DF;
}

}  // namespace

uint8_t Machine::Impl::port_in(uint16_t port) {
  if (vga_port(port)) {
    const uint8_t v = vga.read_port(port, now);
    charge(cost::kVgaPort);
    return v;
  }
  uint8_t v = 0xFF;
  if (port == 0x388 || port == 0x389) v = opl2->read(port, now);
  charge(cost::kIsaPort);
  return v;
}

void Machine::Impl::port_out(uint16_t port, uint8_t value) {
  if (vga_port(port)) {
    vga.write_port(port, value, now);
    charge(cost::kVgaPort);
    update_next_event();  // timing registers move the next retrace
    return;
  }
  if (port == 0x388 || port == 0x389) opl2->write(port, value, now);
  charge(cost::kIsaPort);
}

uint8_t inb(uint16_t port) {
  auto& mc = m();
  mc.sync();
  return mc.port_in(port);
}

uint8_t poll(uint16_t port, uint8_t mask, uint8_t value) {
  auto& mc = m();
  for (;;) {
    mc.sync();
    const uint8_t v = mc.port_in(port);
    if ((v & mask) == value) return v;
    if (port != 0x3DA) continue;
    // Every further read before the masked bits change, or before the next tick or retrace,
    // returns the same: count them at once.
    const int64_t stop = std::min(mc.vga.masked_change(mc.now, mask), mc.next_event);
    if (stop > mc.now)
      mc.now += (stop - mc.now + cost::kVgaPort - 1) / cost::kVgaPort * cost::kVgaPort;
  }
}

void outb(uint16_t port, uint8_t value) {
  auto& mc = m();
  mc.sync();
  mc.port_out(port, value);
}

void outw(uint16_t port, uint16_t value) {
  auto& mc = m();
  mc.sync();
  mc.port_out(port, static_cast<uint8_t>(value));
  mc.port_out(static_cast<uint16_t>(port + 1), static_cast<uint8_t>(value >> 8));
}

uint8_t peekb(uint16_t seg, uint16_t off) {
  auto& mc = m();
  mc.sync();
  const int32_t a = video_addr(seg, off);
  const uint8_t v = a < 0 ? 0xFF : mc.vga.read_mem(static_cast<uint32_t>(a), mc.now);
  mc.charge(cost::kVideoRead);
  return v;
}

void pokeb(uint16_t seg, uint16_t off, uint8_t value) {
  auto& mc = m();
  mc.sync();
  const int32_t a = video_addr(seg, off);
  if (a >= 0) mc.vga.write_mem(static_cast<uint32_t>(a), value, mc.now);
  mc.charge(cost::kVideoWrite);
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
void string_op(uint16_t seg, uint16_t off, uint16_t count, int64_t per_byte, Fn&& fn) {
  auto& mc = m();
  uint32_t done = 0;
  while (done < count) {
    mc.sync();
    uint32_t n = count - done;
    const int64_t room = mc.next_event - mc.now;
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
    mc.charge(per_byte * n);
    done += n;
  }
}
}  // namespace

void rep_movsb(uint16_t seg, uint16_t off, const uint8_t* src, uint16_t count) {
  auto& mc = m();
  string_op(seg, off, count, cost::kVideoWrite, [&](uint32_t a, uint32_t done, uint32_t n) {
    mc.vga.write_block(a, src + done, n, mc.now);
  });
}

void rep_stosb(uint16_t seg, uint16_t off, uint8_t value, uint16_t count) {
  auto& mc = m();
  string_op(seg, off, count, cost::kVideoWrite,
            [&](uint32_t a, uint32_t, uint32_t n) { mc.vga.fill_block(a, value, n, mc.now); });
}

void rep_movsb_video(uint16_t seg, uint16_t dst, uint16_t src, uint16_t count) {
  auto& mc = m();
  string_op(seg, dst, count, cost::kVideoRead + cost::kVideoWrite,
            [&](uint32_t a, uint32_t done, uint32_t n) {
              const int32_t s = video_addr(seg, static_cast<uint16_t>(src + done));
              if (s >= 0) mc.vga.copy_block(a, static_cast<uint32_t>(s), n, mc.now);
            });
}

void intr(uint8_t vector, Regs& regs) {
  auto& mc = m();
  mc.sync();
  mc.intr(vector, regs);
}

TickHandler set_tick_handler(TickHandler handler) {
  auto& mc = m();
  mc.sync();
  const TickHandler old = mc.tick_handler;
  mc.tick_handler = handler;
  mc.charge(cost::kIntCall);
  return old;
}

uint32_t time_of_day() {
  auto& mc = m();
  mc.sync();
  return static_cast<uint32_t>(mc.epoch_at_power_on + mc.now / cost::kPicosecondsPerSecond);
}

void cpu(uint32_t cycles) {
  auto& mc = m();
  mc.charge(cost::cycles(cycles));
}

}  // namespace pc
