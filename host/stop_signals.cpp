#include "host/stop_signals.h"

#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstring>

#include "host/output_file.h"
#include "host/output_report.h"

namespace host {

namespace {

volatile std::sig_atomic_t g_stop_signal = 0;

// What the line of a second signal needs, made before any signal comes: the program's name and
// each signal's.
char g_program[64];
constexpr int kMostSignals = 65;
char g_said[kMostSignals][40];  // "Ctrl+C", "signal (SIGTERM)"

void copy_text(char* to, size_t size, const std::string& from) {
  const size_t n = std::min(from.size(), size - 1);
  std::memcpy(to, from.data(), n);
  to[n] = '\0';
}

// "intro: stopped at once by a second Ctrl+C; kept 'a.wav'; removed 'v.mp4', unfinished", from
// the signal handler.
void tell_second_signal(int n) {
  char line[4096];
  size_t at = 0;
  auto add = [&](const char* s) {
    for (; *s && at < sizeof line - 1; ++s) line[at++] = *s;
  };
  add(g_program);
  add(": stopped at once by a second ");
  add(n > 0 && n < kMostSignals ? g_said[n] : "signal");
  add("; ");
  at += describe_outputs(line + at, sizeof line - 1 - at);
  line[at++] = '\n';
  for (size_t done = 0; done < at;) {
    const ssize_t w = ::write(STDERR_FILENO, line + done, at - done);
    if (w <= 0) break;
    done += static_cast<size_t>(w);
  }
}

extern "C" void on_stop_signal(int signal_number, siginfo_t* info, void*) {
  // A write past the file size limit (ulimit -f) raises SIGXFSZ in the process itself: the write
  // then fails as on a full disk, and its output ends the run with that.
  if (signal_number == SIGXFSZ && info && info->si_code == SI_USER && info->si_pid == ::getpid()) {
    return;
  }
  // Every write into a pipe without a reader raises SIGPIPE again: only the first one counts.
  if (g_stop_signal && signal_number != SIGPIPE) {
    remove_unfinished_outputs();
    tell_second_signal(signal_number);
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

StopSignals::StopSignals(const std::string& program) {
  g_stop_signal = 0;
  copy_text(g_program, sizeof g_program, program);
  struct sigaction sa {};
  sa.sa_sigaction = on_stop_signal;
  sigemptyset(&sa.sa_mask);
  // Writes into a pipe go on after the signal (a FIFO's reader is waited for in a way that looks
  // at the signal).
  sa.sa_flags = SA_RESTART | SA_SIGINFO;
  for (const int n : stop_signals()) {
    if (n < kMostSignals) {
      copy_text(g_said[n], sizeof g_said[n],
                n == SIGINT ? "Ctrl+C" : "signal (" + signal_name(n) + ")");
    }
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
