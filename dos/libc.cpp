// The few library routines the compiler calls by itself. ES equals DS in compiled code, so the
// string instructions work on the data group directly, with 32-bit offsets.
#include <cstddef>

extern "C" {

void* memset(void* dst, int value, size_t n) {
  void* d = dst;
  asm volatile("addr32 rep stosb" : "+D"(d), "+c"(n) : "a"(value) : "memory");
  return dst;
}

void* memcpy(void* dst, const void* src, size_t n) {
  void* d = dst;
  asm volatile("addr32 rep movsb" : "+D"(d), "+S"(src), "+c"(n) : : "memory");
  return dst;
}

void* memmove(void* dst, const void* src, size_t n) {
  if (dst <= src || static_cast<const char*>(src) + n <= dst) return memcpy(dst, src, n);
  // Overlapping with the destination above: from the top down.
  void* d = static_cast<char*>(dst) + n - 1;
  const void* s = static_cast<const char*>(src) + n - 1;
  asm volatile("std\n\taddr32 rep movsb\n\tcld" : "+D"(d), "+S"(s), "+c"(n) : : "memory");
  return dst;
}

int memcmp(const void* a, const void* b, size_t n) {
  const auto* p = static_cast<const unsigned char*>(a);
  const auto* q = static_cast<const unsigned char*>(b);
  for (; n != 0; --n, ++p, ++q)
    if (*p != *q) return *p - *q;
  return 0;
}
}
