#include "activity/x11_input_hook.hpp"

#include <pthread.h>
#include <time.h>

#include <chrono>
#include <exception>
#include <thread>

#include "activity/x_event_kind.hpp"
#include "util/log.hpp"

// Last: Xlib's macros (Status, KeyPress, None ...) would clash with names above.
// clang-format off
#include <X11/Xlib.h>
#include <X11/extensions/record.h>
// clang-format on

namespace quorvel::activity {
static_assert(x_wire::kKeyPress == KeyPress && x_wire::kKeyRelease == KeyRelease &&
              x_wire::kButtonPress == ButtonPress && x_wire::kButtonRelease == ButtonRelease &&
              x_wire::kMotionNotify == MotionNotify);

namespace {

// Linux keeps at most 15 characters of a thread's name.
constexpr std::size_t kThreadNameMax = 15;

// Errors raised while this thread talks to the hook's own connections are the
// hook's to judge (it checks what it needs after each XSync), never fatal.
thread_local bool t_hook_errors_here = false;
thread_local int t_last_error = 0;

class HookErrorScope {
 public:
  HookErrorScope() : previous_(t_hook_errors_here) { t_hook_errors_here = true; }
  ~HookErrorScope() { t_hook_errors_here = previous_; }
  HookErrorScope(const HookErrorScope&) = delete;
  HookErrorScope& operator=(const HookErrorScope&) = delete;

 private:
  bool previous_;
};

std::atomic<XErrorHandler> g_previous_error_handler{nullptr};

int on_x_error(Display* display, XErrorEvent* event) {
  if (t_hook_errors_here) {
    t_last_error = event->error_code;
    return 0;
  }
  // Someone else's connection: their handler decides. Xlib's own default
  // would end the process over a stale window, so it never gets the call.
  if (XErrorHandler previous = g_previous_error_handler.load()) return previous(display, event);
  log::warn(log::activity(), "ignored x error {} of request {}.{}", static_cast<int>(event->error_code),
                       static_cast<int>(event->request_code), static_cast<int>(event->minor_code));
  return 0;
}

std::atomic<XIOErrorHandler> g_previous_io_handler{nullptr};

// A lost connection: on the hook's thread the call in progress just fails
// (with the per-connection exit handler below, which does not exit) and the
// hook reports it; anywhere else the previous handler decides, as before.
int on_x_io_error(Display* display) {
  if (t_hook_errors_here) return 0;
  XIOErrorHandler previous = g_previous_io_handler.load();
  return previous != nullptr ? previous(display) : 0;
}

void on_connection_lost(Display*, void*) {}

// Process-wide, once. Run it on the main thread during start-up, before any
// toolkit error trap can be open, so traps that restore "the previous
// handler" restore this one.
void install_error_handlers() {
  static std::once_flag once;
  std::call_once(once, [] {
    XErrorHandler current = XSetErrorHandler(nullptr);
    XErrorHandler xlib_default = XSetErrorHandler(on_x_error);
    if (current != xlib_default && current != on_x_error) g_previous_error_handler.store(current);
    g_previous_io_handler.store(XSetIOErrorHandler(on_x_io_error));
  });
}

// time() reads the kernel's wall-clock seconds without a system call; a full
// clock_gettime(CLOCK_REALTIME) costs many times more per event.
std::int64_t wall_seconds() noexcept { return static_cast<std::int64_t>(time(nullptr)); }

}  // namespace

struct X11InputHook::Connections {
  Display* control = nullptr;
  XIM im = nullptr;
  Window window = 0;
  XIC ic = nullptr;
  Display* data = nullptr;
  XRecordContext context = 0;

  Connections() = default;
  Connections(const Connections&) = delete;
  Connections& operator=(const Connections&) = delete;
  ~Connections() {
    HookErrorScope scope;
    if (context != 0) XRecordFreeContext(control, context);
    if (data != nullptr) XCloseDisplay(data);
    if (ic != nullptr) XDestroyIC(ic);
    if (im != nullptr) XCloseIM(im);
    if (window != 0) XDestroyWindow(control, window);
    if (control != nullptr) XCloseDisplay(control);
  }
};

namespace {

Display* open_display(const std::string& name) {
  Display* display = XOpenDisplay(name.empty() ? nullptr : name.c_str());
  if (display != nullptr) XSetIOErrorExitHandler(display, on_connection_lost, nullptr);
  return display;
}

// The keyboard state the hook keeps on its first connection: an input method
// and an input context on a 1×1 window of its own.
bool prepare_keyboard_state(Display* display, XIM& im, Window& window, XIC& ic) {
  XSetLocaleModifiers("");
  im = XOpenIM(display, nullptr, nullptr, nullptr);
  if (im == nullptr) {
    // XMODIFIERS may name an input method server that is not running; Xlib's
    // built-in method serves just as well for this.
    XSetLocaleModifiers("@im=none");
    im = XOpenIM(display, nullptr, nullptr, nullptr);
  }
  if (im == nullptr) return false;
  t_last_error = 0;
  window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
  ic = XCreateIC(im, XNInputStyle, XIMPreeditNothing | XIMStatusNothing, XNClientWindow, window,
                 XNFocusWindow, window, nullptr);
  XSync(display, False);
  return ic != nullptr && t_last_error == 0;
}

}  // namespace

std::string_view reason_word(HookFailure failure) {
  switch (failure) {
    case HookFailure::Keyboard:
      return "KeyboardError";
    case HookFailure::MissingDisplay:
      return "MissingDisplayError";
    case HookFailure::RecordExtension:
      return "XRecordExtensionError";
    case HookFailure::RecordContext:
      return "RecordContextError";
    case HookFailure::RecordContextEnabling:
      return "RecordContextEnablingError";
  }
  return "RecordContextError";
}

X11InputHook::X11InputHook(ActivityMonitor& monitor, std::string display_name)
    : monitor_(monitor), display_name_(std::move(display_name)) {}

Result<Unit, HookFailure> X11InputHook::run() {
  {
    std::lock_guard lock(mutex_);
    if (stop_requested_) return ok_unit;
    running_ = true;
  }
  install_error_handlers();
  Result<Unit, HookFailure> result = ok_unit;
  {
    HookErrorScope scope;
    Connections connections;
    result = record(connections);
    std::lock_guard lock(mutex_);
    live_ = nullptr;
  }
  {
    std::lock_guard lock(mutex_);
    running_ = false;
  }
  recording_.store(false, std::memory_order_release);
  monitor_.set_recording(false);
  finished_cv_.notify_all();
  return result;
}

Result<Unit, HookFailure> X11InputHook::record(Connections& c) {
  c.control = open_display(display_name_);
  if (c.control == nullptr || !prepare_keyboard_state(c.control, c.im, c.window, c.ic)) {
    return Err(HookFailure::Keyboard);
  }
  c.data = open_display(display_name_);
  if (c.data == nullptr) return Err(HookFailure::MissingDisplay);

  int major = 0;
  int minor = 0;
  if (XRecordQueryVersion(c.control, &major, &minor) == 0) return Err(HookFailure::RecordExtension);

  XRecordRange* range = XRecordAllocRange();
  if (range == nullptr) return Err(HookFailure::RecordContext);
  range->device_events.first = x_wire::kKeyPress;
  range->device_events.last = x_wire::kMotionNotify;
  XRecordClientSpec clients = XRecordAllClients;
  t_last_error = 0;
  c.context = XRecordCreateContext(c.control, 0, &clients, 1, &range, 1);
  XFree(range);
  // The context must exist on the server before the other connection enables it.
  XSync(c.control, False);
  if (c.context == 0 || t_last_error != 0) {
    c.context = 0;
    return Err(HookFailure::RecordContext);
  }

  {
    std::lock_guard lock(mutex_);
    if (stop_requested_) return ok_unit;
    live_ = &c;
  }
  // Runs for every input event of the desktop: no allocation, no lock, no
  // system call but the clock. Only the event's kind is read; the detail
  // byte only for buttons, to tell the wheel from a click.
  XRecordInterceptProc on_intercept = [](XPointer closure, XRecordInterceptData* d) {
    auto* self = reinterpret_cast<X11InputHook*>(closure);
    if (d->category == XRecordFromServer && d->data != nullptr && d->data_len > 0) {
      const std::uint8_t type = d->data[0];
      const std::uint8_t detail = (type & ~x_wire::kSentEventBit) == x_wire::kButtonPress ? d->data[1] : 0;
      if (const auto kind = classify_x_event(type, detail))
        self->monitor_.record_event(*kind, wall_seconds());
      self->intercepted_.fetch_add(1, std::memory_order_release);
    } else if (d->category == XRecordStartOfData) {
      self->recording_.store(true, std::memory_order_release);
      self->monitor_.set_recording(true);
    }
    XRecordFreeData(d);
  };
  if (XRecordEnableContext(c.data, c.context, on_intercept, reinterpret_cast<XPointer>(this)) == 0) {
    return Err(HookFailure::RecordContextEnabling);
  }
  return ok_unit;
}

void X11InputHook::stop() {
  HookErrorScope scope;
  std::unique_lock lock(mutex_);
  stop_requested_ = true;
  while (running_) {
    // A disable that reaches the server before the enable is a no-op, so it
    // is repeated until the run has ended.
    if (live_ != nullptr) {
      XRecordDisableContext(live_->control, live_->context);
      XSync(live_->control, False);
    }
    finished_cv_.wait_for(lock, std::chrono::milliseconds(50));
  }
}

void run_input_hook(ActivityMonitor& monitor) {
  X11InputHook hook(monitor);
  const Result<Unit, HookFailure> result = hook.run();
  if (result.ok()) return;
  std::string text = std::string(kInputUnavailablePrefix) + std::string(reason_word(result.error()));
  log::error(log::activity(), "{}", text);
  monitor.fail(std::move(text));
}

Result<Unit, std::string> start_input_hook(std::shared_ptr<ActivityMonitor> monitor) {
  if (!monitor->mark_started()) return ok_unit;
  monitor->describe_source("X RECORD", true);
  install_error_handlers();
  try {
    std::thread thread([monitor] { run_input_hook(*monitor); });
    // Named before it is detached, while its handle is sure to be valid.
    const std::string name = std::string(kInputHookThreadName).substr(0, kThreadNameMax);
    pthread_setname_np(thread.native_handle(), name.c_str());
    thread.detach();
  } catch (const std::exception&) {
    // The agent keeps running without input figures; the panel needs the reason.
    monitor->fail(std::string(kInputUnavailablePrefix) + std::string(kInputHookSpawnError));
    return Err(std::string(kInputHookSpawnError));
  }
  return ok_unit;
}

}  // namespace quorvel::activity
