// The probe's door watcher, VGA dump and OPL2 log. The watcher is linked in front of the door
// (the linker's --wrap): the program's calls come here first, the probe's own calls go straight
// through.
#include "probe/probe.h"

extern "C" {
uint8_t __real__ZN2pc3inbEt(uint16_t port);
void __real__ZN2pc4outbEth(uint16_t port, uint8_t value);
void __real__ZN2pc4outwEtt(uint16_t port, uint16_t value);
uint8_t __real__ZN2pc4pollEthh(uint16_t port, uint8_t mask, uint8_t value);
void __real__ZN2pc5pokebEtth(uint16_t seg, uint16_t off, uint8_t value);
void __real__ZN2pc4intrEhRNS_4RegsE(uint8_t vector, pc::Regs& regs);
pc::TickHandler __real__ZN2pc16set_tick_handlerEPFvvE(pc::TickHandler handler);
uint32_t __real__ZN2pc11time_of_dayEv();
}

namespace probe {

namespace {

bool g_busy = false;  // the probe's own door calls: not watched

// The program's tick handler behind the probe's.
pc::TickHandler g_program_tick = nullptr;
bool g_tick_hooked = false;
volatile uint32_t g_ticks = 0;

// OPL2 writes, register and value, from the program and from its tick handler; written out from
// the program's side only.
constexpr uint16_t kOplRing = 4096;  // pairs
uint8_t g_opl[kOplRing][2];
volatile uint16_t g_opl_head = 0, g_opl_tail = 0;
uint8_t g_opl_index = 0;
int g_opl_file = -1;
bool g_opl_closed = false;
volatile bool g_opl_overflow = false;

void log_out(uint16_t port, uint8_t value) {
  if (port == 0x388) {
    g_opl_index = value;
  } else if (port == 0x389) {
    const uint16_t head = g_opl_head;
    const auto next = static_cast<uint16_t>((head + 1) % kOplRing);
    if (next == g_opl_tail) {
      g_opl_overflow = true;  // not written out in time: the log says so at its end
      return;
    }
    g_opl[head][0] = g_opl_index;
    g_opl[head][1] = value;
    g_opl_head = next;
  }
}

void probe_tick() {
  const uint32_t tick = g_ticks + 1;
  g_ticks = tick;
  if (!g_program_tick || !tick_reaches_program(tick)) return;
  // The tick can fall into one of the probe's own dumps: the handler's calls are the program's
  // all the same.
  const bool busy = g_busy;
  g_busy = false;
  g_program_tick();
  g_busy = busy;
}

// A scope in which the probe's own door calls pass unwatched.
struct Own {
  bool was = g_busy;
  Own() { g_busy = true; }
  ~Own() { g_busy = was; }
};

uint8_t read_indexed(uint16_t index_port, uint8_t index) {
  pc::outb(index_port, index);
  return pc::inb(static_cast<uint16_t>(index_port + 1));
}

// Bytes of the dump go out through a buffer, a piece at a time.
class Writer {
 public:
  explicit Writer(const char* name) : file_(open_file(name)) {}
  ~Writer() {
    flush();
    if (file_ >= 0) close_file(file_);
  }
  Writer(const Writer&) = delete;
  Writer& operator=(const Writer&) = delete;
  void put(uint8_t b) {
    buffer_[used_++] = b;
    if (used_ == sizeof buffer_) flush();
  }

 private:
  void flush() {
    if (file_ >= 0 && used_ > 0) write_file(file_, buffer_, used_);
    used_ = 0;
  }
  int file_;
  uint16_t used_ = 0;
  static uint8_t buffer_[4096];
};
uint8_t Writer::buffer_[4096];

}  // namespace

uint32_t ticks() {
  return g_ticks;
}
bool tick_hooked() {
  return g_tick_hooked;
}

void numbered_name(char* out, const char* prefix, uint32_t number, int digits, const char* ext) {
  while (*prefix) *out++ = *prefix++;
  char d[10];
  int n = 0;
  do {
    d[n++] = static_cast<char>('0' + number % 10);
    number /= 10;
  } while (number != 0 || n < digits);
  while (n > 0) *out++ = d[--n];
  *out++ = '.';
  while (*ext) *out++ = *ext++;
  *out = '\0';
}

// The dump: miscellaneous output, sequencer 1-4 (not the reset register, which DOSBox does not
// keep), CRTC 0-18h, graphics controller 0-8, attribute controller 0-14h, pel mask, the 768 DAC
// bytes, then video memory: with chain-4 the 64 KiB that the CPU sees at A000h, otherwise the
// four planes of 64 KiB one after the other. The index registers and the attribute flip-flop
// are left as they were.
void dump_vga(const char* name) {
  Own own;
  Writer out(name);
  const uint8_t seq_index = pc::inb(0x3C4);
  const uint8_t gc_index = pc::inb(0x3CE);
  const uint8_t crtc_index = pc::inb(0x3D4);
  const uint8_t attr_index = pc::inb(0x3C0);

  out.put(pc::inb(0x3CC));
  for (uint8_t i = 0x01; i <= 0x04; ++i) out.put(read_indexed(0x3C4, i));
  for (uint8_t i = 0; i <= 0x18; ++i) out.put(read_indexed(0x3D4, i));
  for (uint8_t i = 0; i <= 0x08; ++i) out.put(read_indexed(0x3CE, i));
  for (uint8_t i = 0; i <= 0x14; ++i) {
    pc::inb(0x3DA);
    pc::outb(0x3C0, static_cast<uint8_t>(i | 0x20));  // the screen stays on
    out.put(pc::inb(0x3C1));
  }
  out.put(pc::inb(0x3C6));
  pc::outb(0x3C7, 0);
  for (int i = 0; i < 768; ++i) out.put(pc::inb(0x3C9));

  const uint8_t memory_mode = read_indexed(0x3C4, 0x04);
  if (memory_mode & 0x08) {
    for (uint32_t off = 0; off < 0x10000; ++off)
      out.put(pc::peekb(0xA000, static_cast<uint16_t>(off)));
  } else {
    const uint8_t read_map = read_indexed(0x3CE, 0x04);
    const uint8_t gc_mode = read_indexed(0x3CE, 0x05);
    pc::outb(0x3CF, gc_mode & ~0x08);  // read mode 0
    for (uint8_t plane = 0; plane < 4; ++plane) {
      pc::outw(0x3CE, static_cast<uint16_t>(0x04 | (plane << 8)));
      for (uint32_t off = 0; off < 0x10000; ++off)
        out.put(pc::peekb(0xA000, static_cast<uint16_t>(off)));
    }
    pc::outw(0x3CE, static_cast<uint16_t>(0x04 | (read_map << 8)));
    pc::outw(0x3CE, static_cast<uint16_t>(0x05 | (gc_mode << 8)));
  }

  pc::outb(0x3C4, seq_index);
  pc::outb(0x3CE, gc_index);
  pc::outb(0x3D4, crtc_index);
  pc::inb(0x3DA);
  pc::outb(0x3C0, attr_index);
  pc::inb(0x3DA);
}

void flush_opl_log() {
  Own own;
  if (g_opl_closed) return;
  if (g_opl_file < 0) g_opl_file = open_file("OPL2.LOG");
  for (;;) {
    const uint16_t head = g_opl_head, tail = g_opl_tail;
    if (head == tail) break;
    const uint16_t end = head > tail ? head : kOplRing;
    if (g_opl_file >= 0)
      write_file(g_opl_file, g_opl[tail], static_cast<uint16_t>(2 * (end - tail)));
    g_opl_tail = static_cast<uint16_t>(end % kOplRing);
  }
}

void close_opl_log() {
  flush_opl_log();
  Own own;
  if (g_opl_file >= 0 && g_opl_overflow) write_file(g_opl_file, "OVERFLOW", 8);
  if (g_opl_file >= 0) close_file(g_opl_file);
  g_opl_file = -1;
  g_opl_closed = true;
}

}  // namespace probe

using probe::g_busy;

extern "C" {

uint8_t __wrap__ZN2pc3inbEt(uint16_t port) {
  if (!g_busy) probe::on_in(port);
  return __real__ZN2pc3inbEt(port);
}

uint8_t __wrap__ZN2pc4pollEthh(uint16_t port, uint8_t mask, uint8_t value) {
  if (!g_busy) probe::on_in(port);
  return __real__ZN2pc4pollEthh(port, mask, value);
}

void __wrap__ZN2pc4outbEth(uint16_t port, uint8_t value) {
  __real__ZN2pc4outbEth(port, value);
  if (!g_busy) {
    probe::log_out(port, value);
    probe::on_out(port, value);
  }
}

void __wrap__ZN2pc4outwEtt(uint16_t port, uint16_t value) {
  __real__ZN2pc4outwEtt(port, value);
  if (!g_busy) {
    probe::log_out(port, static_cast<uint8_t>(value));
    probe::on_out(port, static_cast<uint8_t>(value));
    probe::log_out(static_cast<uint16_t>(port + 1), static_cast<uint8_t>(value >> 8));
    probe::on_out(static_cast<uint16_t>(port + 1), static_cast<uint8_t>(value >> 8));
  }
}

void __wrap__ZN2pc5pokebEtth(uint16_t seg, uint16_t off, uint8_t value) {
  __real__ZN2pc5pokebEtth(seg, off, value);
  if (!g_busy) probe::on_video_write(seg, off);
}

void __wrap__ZN2pc4intrEhRNS_4RegsE(uint8_t vector, pc::Regs& regs) {
  if (!g_busy) {
    // Between two passes of the program: a good moment to write out what the ticks logged.
    probe::flush_opl_log();
    if (probe::on_intr(vector, regs)) return;
  }
  __real__ZN2pc4intrEhRNS_4RegsE(vector, regs);
}

pc::TickHandler __wrap__ZN2pc16set_tick_handlerEPFvvE(pc::TickHandler handler) {
  if (g_busy) return __real__ZN2pc16set_tick_handlerEPFvvE(handler);
  const pc::TickHandler old = probe::g_program_tick;
  if (handler) {
    probe::g_program_tick = handler;
    probe::g_tick_hooked = true;
    __real__ZN2pc16set_tick_handlerEPFvvE(&probe::probe_tick);
  } else {
    __real__ZN2pc16set_tick_handlerEPFvvE(nullptr);
    probe::g_program_tick = nullptr;
  }
  return old;
}

uint32_t __wrap__ZN2pc11time_of_dayEv() {
  return probe::time_of_day();
}

}  // extern "C"
