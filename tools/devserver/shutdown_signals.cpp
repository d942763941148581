#include "shutdown_signals.hpp"

#include <pthread.h>
#include <signal.h>

namespace quorvel::devserver {
namespace {

// Sent to the waiter by the destructor when no signal came, so it can end.
constexpr int kWakeSignal = SIGUSR1;

sigset_t shutdown_set() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGINT);
  sigaddset(&set, kWakeSignal);
  return set;
}

}  // namespace

ShutdownSignals::ShutdownSignals() {
  const sigset_t set = shutdown_set();
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
  // A client that goes away mid-answer must not end the process.
  signal(SIGPIPE, SIG_IGN);
}

void ShutdownSignals::start(std::function<void(int)> on_signal) {
  waiter_ = std::thread([on_signal = std::move(on_signal)] {
    const sigset_t set = shutdown_set();
    int sig = 0;
    while (sigwait(&set, &sig) != 0) {
    }
    if (sig != kWakeSignal) on_signal(sig);
  });
}

ShutdownSignals::~ShutdownSignals() { finish(); }

void ShutdownSignals::finish() {
  if (!waiter_.joinable()) return;
  // Harmless when the waiter already returned: the signal stays blocked and pending.
  pthread_kill(waiter_.native_handle(), kWakeSignal);
  waiter_.join();
}

}  // namespace quorvel::devserver
