// How much memory this process can still take without the machine paging: what the system
// counts as available, within the process's control group and its own limits.
#pragma once

#include <cstdint>
#include <optional>

namespace host {

// In bytes; nullopt when the system does not tell.
std::optional<uint64_t> available_memory();

}  // namespace host
