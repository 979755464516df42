// What the C API's files share: how a function is exported to the page's script, and the
// checks every buffer handed to it passes before anything reads or writes it.
#pragma once

#include <cstddef>
#include <cstdint>

#ifdef __EMSCRIPTEN__
#include <emscripten/emscripten.h>
#define VUX_EXPORT EMSCRIPTEN_KEEPALIVE
#else
#define VUX_EXPORT
#endif

namespace web {

// Whether the `size` bytes at `p` can be read or written: no size below zero, and a place for
// any above it.
inline bool is_buffer(const void* p, int size) {
  return size >= 0 && (p != nullptr || size == 0);
}

// Whether `p` is a place for values of T: there, and aligned for T.
template <typename T>
bool is_array(const T* p) {
  return p != nullptr && reinterpret_cast<uintptr_t>(p) % alignof(T) == 0;
}

// Whether two buffers share a byte. Compared as addresses: the buffers are the caller's, not
// parts of one array.
inline bool overlap(const void* a, size_t a_size, const void* b, size_t b_size) {
  const auto a0 = reinterpret_cast<uintptr_t>(a), b0 = reinterpret_cast<uintptr_t>(b);
  return a_size > 0 && b_size > 0 && a0 < b0 + b_size && b0 < a0 + a_size;
}

}  // namespace web
