#include "host/stop_signals.h"

#include <csignal>
#include <cstring>

#include "host/output_file.h"

namespace host {

namespace {

volatile std::sig_atomic_t g_stop_signal = 0;

extern "C" void on_stop_signal(int signal_number) {
  // Every write into a pipe without a reader raises SIGPIPE again: only the first one counts.
  if (g_stop_signal && signal_number != SIGPIPE) {
    remove_unfinished_outputs();
    ::signal(signal_number, SIG_DFL);
    ::raise(signal_number);
    return;
  }
  if (!g_stop_signal) g_stop_signal = signal_number;
}

// The signals whose default action ends the process and that a program may catch; the faults
// (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS, SIGABRT) are left to their default.
std::vector<int> stop_signals() {
  std::vector<int> s = {SIGINT,    SIGTERM, SIGHUP,  SIGPIPE, SIGQUIT, SIGUSR1, SIGUSR2,  SIGALRM,
                        SIGVTALRM, SIGPROF, SIGXCPU, SIGXFSZ, SIGIO,   SIGPWR,  SIGSTKFLT};
  for (int n = SIGRTMIN; n <= SIGRTMAX; ++n) s.push_back(n);
  return s;
}

}  // namespace

StopSignals::StopSignals() {
  g_stop_signal = 0;
  struct sigaction sa {};
  sa.sa_handler = on_stop_signal;
  sigemptyset(&sa.sa_mask);
  // Writes into a pipe go on after the signal (a FIFO's reader is waited for in a way that looks
  // at the signal).
  sa.sa_flags = SA_RESTART;
  for (const int n : stop_signals()) {
    struct sigaction old {};
    if (sigaction(n, nullptr, &old) != 0) continue;
    // What the caller ignores stays ignored (nohup, a background job's Ctrl+C).
    if (old.sa_handler == SIG_IGN) continue;
    if (sigaction(n, &sa, &old) == 0) old_.emplace_back(n, old);
  }
}

StopSignals::~StopSignals() {
  for (const auto& [n, old] : old_) sigaction(n, &old, nullptr);
}

int stop_signal() {
  return g_stop_signal;
}

std::string signal_name(int n) {
  if (n == SIGIO) return "SIGIO";
  if (n == SIGRTMIN) return "SIGRTMIN";
  if (n == SIGRTMAX) return "SIGRTMAX";
  if (n > SIGRTMIN && n < SIGRTMAX) {
    const int from_min = n - SIGRTMIN, from_max = SIGRTMAX - n;
    return from_min <= from_max ? "SIGRTMIN+" + std::to_string(from_min)
                                : "SIGRTMAX-" + std::to_string(from_max);
  }
  if (const char* abbrev = ::sigabbrev_np(n)) return std::string("SIG") + abbrev;
  return "signal " + std::to_string(n);
}

std::string stopped_by(int n) {
  return n == SIGINT ? std::string("stopped by Ctrl+C")
                     : "stopped by a signal (" + signal_name(n) + ")";
}

}  // namespace host
