#pragma once
// Waiting for one asynchronous GIO operation, at most a given time, on a
// private main context of the calling thread, so that a hung peer costs a
// bounded wait and never touches the thread's own main loop.
#include <gio/gio.h>

#include <chrono>
#include <memory>

namespace quorvel::credentials {

class BoundedWait {
 public:
  explicit BoundedWait(std::chrono::milliseconds limit);
  ~BoundedWait();
  BoundedWait(const BoundedWait&) = delete;
  BoundedWait& operator=(const BoundedWait&) = delete;

  // Give these to the asynchronous call, started after construction.
  GCancellable* cancellable() const { return cancellable_; }
  static void on_ready(GObject* source, GAsyncResult* result, gpointer user_data);
  gpointer user_data();

  // The operation's result (owned by this object) once its callback ran, or
  // null when the limit passed first; the operation is then cancelled.
  GAsyncResult* wait();

 private:
  struct Pending;

  std::chrono::milliseconds limit_;
  GMainContext* context_;
  GCancellable* cancellable_;
  std::shared_ptr<Pending> pending_;
};

}  // namespace quorvel::credentials
