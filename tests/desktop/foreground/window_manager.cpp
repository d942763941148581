#include "window_manager.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <thread>
#include <vector>

extern char** environ;

namespace quorvel::test {
namespace {

constexpr auto kStartLimit = std::chrono::seconds(15);

class Probe {
 public:
  explicit Probe(const std::string& display) : c_(xcb_connect(display.c_str(), nullptr)) {
    if (xcb_connection_has_error(c_) == 0) root_ = xcb_setup_roots_iterator(xcb_get_setup(c_)).data->root;
  }
  ~Probe() { xcb_disconnect(c_); }
  bool ok() const { return root_ != XCB_WINDOW_NONE; }

  xcb_atom_t atom(const char* name) {
    auto* r = xcb_intern_atom_reply(c_, xcb_intern_atom(c_, 0, static_cast<std::uint16_t>(std::strlen(name)), name),
                                    nullptr);
    const xcb_atom_t a = r ? r->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
    std::free(r);
    return a;
  }
  // The first 32-bit value of a property, or none.
  std::uint32_t value(xcb_window_t w, xcb_atom_t property) {
    auto* r = xcb_get_property_reply(c_, xcb_get_property(c_, 0, w, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 1), nullptr);
    std::uint32_t v = 0;
    if (r != nullptr && r->format == 32 && xcb_get_property_value_length(r) >= 4) {
      v = *static_cast<std::uint32_t*>(xcb_get_property_value(r));
    }
    std::free(r);
    return v;
  }
  // The root names a check window that names itself: a manager has the screen.
  bool manager_present() {
    const xcb_atom_t check = atom("_NET_SUPPORTING_WM_CHECK");
    const xcb_window_t w = value(root_, check);
    return w != XCB_WINDOW_NONE && value(w, check) == w;
  }
  // A manager that has the screen may still be starting, and drop what it
  // was asked meanwhile: it is ready once it takes on a window mapped now.
  bool manages_new_windows(std::chrono::steady_clock::time_point deadline) {
    const xcb_window_t w = xcb_generate_id(c_);
    xcb_create_window(c_, XCB_COPY_FROM_PARENT, w, root_, 0, 0, 10, 10, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      XCB_COPY_FROM_PARENT, 0, nullptr);
    const xcb_atom_t wm_state = atom("WM_STATE");
    bool managed = false;
    while (!managed && std::chrono::steady_clock::now() < deadline) {
      xcb_map_window(c_, w);
      for (int i = 0; i < 20 && !managed; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        managed = value(w, wm_state) != 0;  // NormalState
      }
      if (!managed) xcb_unmap_window(c_, w);
    }
    xcb_destroy_window(c_, w);
    std::free(xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr));
    return managed;
  }

 private:
  xcb_connection_t* c_;
  xcb_window_t root_ = XCB_WINDOW_NONE;
};

}  // namespace

std::unique_ptr<WindowManager> WindowManager::start(const std::string& display, const std::string& home) {
  // Made before the fork: the child only calls what is safe there.
  std::vector<std::string> env = {"DISPLAY=" + display, "HOME=" + home};
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string_view entry = *e;
    if (!entry.starts_with("DISPLAY=") && !entry.starts_with("HOME=") && !entry.starts_with("XDG_")) {
      env.emplace_back(entry);
    }
  }
  std::vector<char*> envp;
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  char* argv[] = {const_cast<char*>("openbox"), const_cast<char*>("--sm-disable"), nullptr};
  const pid_t pid = fork();
  if (pid < 0) return nullptr;
  if (pid == 0) {
    prctl(PR_SET_PDEATHSIG, SIGTERM);  // never outlive a crashed test
    // Its complaints about a missing menu file are no news to a test.
    const int quiet = open("/dev/null", O_WRONLY);
    if (quiet >= 0) {
      dup2(quiet, STDOUT_FILENO);
      dup2(quiet, STDERR_FILENO);
    }
    execvpe("openbox", argv, envp.data());
    _exit(127);
  }
  std::unique_ptr<WindowManager> manager(new WindowManager(pid));
  const auto deadline = std::chrono::steady_clock::now() + kStartLimit;
  Probe probe(display);
  while (!probe.ok() || !probe.manager_present()) {
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid) {
      manager->pid_ = -1;
      std::fprintf(stderr, "openbox ended before it took the screen (status %d)\n", status);
      return nullptr;
    }
    if (std::chrono::steady_clock::now() > deadline) {
      std::fprintf(stderr, "openbox did not take the screen\n");
      return nullptr;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  if (!probe.manages_new_windows(deadline)) {
    std::fprintf(stderr, "openbox took the screen but manages no window\n");
    return nullptr;
  }
  return manager;
}

void WindowManager::freeze() { ::kill(pid_, SIGSTOP); }

void WindowManager::thaw() { ::kill(pid_, SIGCONT); }

WindowManager::~WindowManager() {
  if (pid_ <= 0) return;
  ::kill(pid_, SIGCONT);
  ::kill(pid_, SIGTERM);
  int status = 0;
  waitpid(pid_, &status, 0);
}

}  // namespace quorvel::test
