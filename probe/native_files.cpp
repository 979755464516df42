// The probe's files on the host: in the current directory.
#include <cstdio>

#include "probe/probe.h"

namespace probe {

namespace {
constexpr int kFiles = 4;
std::FILE* g_files[kFiles] = {};
}  // namespace

int open_file(const char* name) {
  for (int i = 0; i < kFiles; ++i) {
    if (g_files[i]) continue;
    g_files[i] = std::fopen(name, "wb");
    if (!g_files[i]) {
      std::fprintf(stderr, "probe: cannot write %s\n", name);
      return -1;
    }
    return i;
  }
  return -1;
}

void write_file(int file, const void* data, uint16_t size) {
  if (std::fwrite(data, 1, size, g_files[file]) != size)
    std::fprintf(stderr, "probe: a file could not be written whole\n");
}

void close_file(int file) {
  if (std::fclose(g_files[file]) != 0) std::fprintf(stderr, "probe: a file could not be written\n");
  g_files[file] = nullptr;
}

}  // namespace probe
