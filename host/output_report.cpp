#include "host/output_report.h"

#include <csignal>
#include <cstring>

namespace host {

namespace {

enum State : std::sig_atomic_t { kFree, kBuilding, kStraight, kKept };

// Plain memory that a signal handler may read: a slot's name is written before its state.
constexpr int kSlots = 16;
struct Slot {
  char shown[256];
  volatile std::sig_atomic_t state;
};
Slot g_slots[kSlots];

// Text appended within a buffer, as a signal handler may.
struct Line {
  char* at;
  size_t left;
  size_t length = 0;
  void add(const char* s) {
    for (; *s && left; ++s, --left, ++length) *at++ = *s;
  }
};

}  // namespace

int report_output_opened(const std::string& shown, bool straight) {
  // A free slot, or else one of an output already complete (many screenshots, say).
  int slot = -1;
  for (int i = 0; i < kSlots && slot < 0; ++i) {
    if (g_slots[i].state == kFree) slot = i;
  }
  for (int i = 0; i < kSlots && slot < 0; ++i) {
    if (g_slots[i].state == kKept) slot = i;
  }
  if (slot < 0) return -1;
  g_slots[slot].state = kFree;
  const size_t n = std::min(shown.size(), sizeof g_slots[slot].shown - 1);
  std::memcpy(g_slots[slot].shown, shown.data(), n);
  g_slots[slot].shown[n] = '\0';
  g_slots[slot].state = straight ? kStraight : kBuilding;
  return slot;
}

void report_output_closed(int& slot, bool kept) {
  if (slot >= 0) g_slots[slot].state = kept ? kKept : kFree;
  slot = -1;
}

size_t describe_outputs(char* out, size_t size) {
  Line line{out, size};
  struct Group {
    State state;
    const char* said;
    const char* after;
  };
  const Group groups[] = {
      {kKept, "kept ", ""}, {kBuilding, "removed ", ", unfinished"}, {kStraight, "cut short ", ""}};
  bool any_group = false;
  for (const Group& g : groups) {
    bool first = true;
    for (const Slot& s : g_slots) {
      if (s.state != g.state) continue;
      line.add(first ? (any_group ? "; " : "") : ", ");
      if (first) line.add(g.said);
      line.add(s.shown);
      first = false;
    }
    if (!first) line.add(g.after);
    any_group = any_group || !first;
  }
  if (!any_group) line.add("no file was being written");
  return line.length;
}

}  // namespace host
