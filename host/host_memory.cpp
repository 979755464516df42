#include "host/host_memory.h"

#include <sys/resource.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>

namespace host {

namespace {

// A "Name:   N kB" line of a /proc status file, in bytes.
std::optional<uint64_t> kb_field(const char* file, const std::string& name) {
  std::ifstream in(file);
  std::string line;
  while (std::getline(in, line)) {
    if (!line.starts_with(name + ":")) continue;
    std::istringstream value(line.substr(name.size() + 1));
    uint64_t kb = 0;
    if (value >> kb) return kb * 1024;
    return std::nullopt;
  }
  return std::nullopt;
}

// A number in a file of cgroup v2 ("max" or missing: none).
std::optional<uint64_t> number_in(const std::string& file) {
  std::ifstream in(file);
  uint64_t n = 0;
  if (in >> n) return n;
  return std::nullopt;
}

// The room left under the memory limit of the process's cgroup (v2), if it has one.
std::optional<uint64_t> cgroup_room() {
  std::ifstream in("/proc/self/cgroup");
  std::string line;
  while (std::getline(in, line)) {
    if (!line.starts_with("0::")) continue;
    const std::string dir = "/sys/fs/cgroup" + line.substr(3);
    const auto limit = number_in(dir + "/memory.max");
    const auto used = number_in(dir + "/memory.current");
    if (!limit) return std::nullopt;
    return *limit - std::min(*limit, used.value_or(0));
  }
  return std::nullopt;
}

// The room left under a resource limit of the process, counted as /proc/self/status counts it.
std::optional<uint64_t> limit_room(int resource, const char* counted) {
  struct rlimit r {};
  if (::getrlimit(resource, &r) != 0 || r.rlim_cur == RLIM_INFINITY) return std::nullopt;
  const uint64_t used = kb_field("/proc/self/status", counted).value_or(0);
  return uint64_t(r.rlim_cur) - std::min<uint64_t>(r.rlim_cur, used);
}

}  // namespace

std::optional<uint64_t> available_memory() {
  std::optional<uint64_t> room = kb_field("/proc/meminfo", "MemAvailable");
  for (const std::optional<uint64_t> other :
       {cgroup_room(), limit_room(RLIMIT_AS, "VmSize"), limit_room(RLIMIT_DATA, "VmData")}) {
    if (other) room = room ? std::min(*room, *other) : *other;
  }
  return room;
}

}  // namespace host
