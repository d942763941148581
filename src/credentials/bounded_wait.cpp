#include "credentials/bounded_wait.hpp"

namespace quorvel::credentials {
namespace {

// After cancelling, how long the operation gets to report back before we go.
constexpr guint kCancelGraceMs = 250;

struct Flag {
  bool raised = false;
};

gboolean raise_flag(gpointer data) {
  static_cast<Flag*>(data)->raised = true;
  return G_SOURCE_REMOVE;
}

// A one-shot timer on `context` that raises `flag`.
GSource* attach_timer(GMainContext* context, guint ms, Flag& flag) {
  GSource* source = g_timeout_source_new(ms);
  g_source_set_callback(source, raise_flag, &flag, nullptr);
  g_source_attach(source, context);
  return source;
}

void drop_timer(GSource* source) {
  g_source_destroy(source);
  g_source_unref(source);
}

}  // namespace

// Shared with the callback, which may outlive the wait when the peer hangs.
struct BoundedWait::Pending {
  GAsyncResult* result = nullptr;
  ~Pending() {
    if (result) g_object_unref(result);
  }
};

BoundedWait::BoundedWait(std::chrono::milliseconds limit)
    : limit_(limit),
      context_(g_main_context_new()),
      cancellable_(g_cancellable_new()),
      pending_(std::make_shared<Pending>()) {
  g_main_context_push_thread_default(context_);
}

BoundedWait::~BoundedWait() {
  g_main_context_pop_thread_default(context_);
  g_object_unref(cancellable_);
  g_main_context_unref(context_);
}

gpointer BoundedWait::user_data() { return new std::shared_ptr<Pending>(pending_); }

void BoundedWait::on_ready(GObject*, GAsyncResult* result, gpointer user_data) {
  std::unique_ptr<std::shared_ptr<Pending>> holder(static_cast<std::shared_ptr<Pending>*>(user_data));
  (*holder)->result = G_ASYNC_RESULT(g_object_ref(result));
}

GAsyncResult* BoundedWait::wait() {
  Flag limit_passed;
  GSource* timer = attach_timer(context_, static_cast<guint>(limit_.count()), limit_passed);
  while (!pending_->result && !limit_passed.raised) g_main_context_iteration(context_, TRUE);
  drop_timer(timer);
  if (pending_->result) return pending_->result;

  g_cancellable_cancel(cancellable_);
  Flag grace_over;
  timer = attach_timer(context_, kCancelGraceMs, grace_over);
  while (!pending_->result && !grace_over.raised) g_main_context_iteration(context_, TRUE);
  drop_timer(timer);
  return nullptr;
}

}  // namespace quorvel::credentials
