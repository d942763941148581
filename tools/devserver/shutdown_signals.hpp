#pragma once
// SIGTERM and SIGINT end the server cleanly: they are blocked in every thread
// and taken by one waiting thread, which then stops the server.
#include <functional>
#include <thread>

namespace quorvel::devserver {

class ShutdownSignals {
 public:
  // Blocks the signals in the calling thread, and so in every thread it starts
  // later. Call first in main, before any thread exists.
  ShutdownSignals();
  ~ShutdownSignals();
  ShutdownSignals(const ShutdownSignals&) = delete;
  ShutdownSignals& operator=(const ShutdownSignals&) = delete;

  // Starts the thread that runs `on_signal` once a signal arrives.
  void start(std::function<void(int signal)> on_signal);
  // Ends the waiting thread; after this `on_signal` is never called.
  void finish();

 private:
  std::thread waiter_;
};

}  // namespace quorvel::devserver
