// What became of a run's outputs, kept where a signal handler may read it: a second signal ends
// the run at once, and its line says which files were kept and which, unfinished, were removed.
#pragma once

#include <cstddef>
#include <string>

namespace host {

// An output opened under the name it is shown by; `straight` for a device or a FIFO, whose data
// is gone when written. The slot it is listed in, or -1 when none is free.
int report_output_opened(const std::string& shown, bool straight);
// The output in `slot` complete (`kept`) or given up, and `slot` -1.
void report_output_closed(int& slot, bool kept);

// What became of the outputs, as "kept 'a.png'; removed 'v.mp4', unfinished; cut short '-'",
// into `out` (at most `size` bytes, without a closing zero): its length. Safe in a signal handler.
size_t describe_outputs(char* out, size_t size);

}  // namespace host
