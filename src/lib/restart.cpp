#include "lib/restart.hpp"

#include <glib.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "lib/quit.hpp"
#include "lib/system_allocator.hpp"
#include "util/log.hpp"

namespace quorvel::lib {
namespace {

std::mutex g_mutex;
std::optional<std::filesystem::path> g_pending;

gboolean quit_on_main_thread(gpointer) {
  request_quit();
  return G_SOURCE_REMOVE;
}

}  // namespace

void request_restart(std::filesystem::path appimage) {
  {
    std::lock_guard lock(g_mutex);
    g_pending = std::move(appimage);
  }
  // The update checker asks from its own thread; the loop is the main thread's.
  g_main_context_invoke(nullptr, quit_on_main_thread, nullptr);
}

void exec_pending_restart(char** argv) {
  std::optional<std::filesystem::path> target;
  {
    std::lock_guard lock(g_mutex);
    target = g_pending;
  }
  if (!target) return;
  log::info(log::shell(), "restarting into {}", target->string());
  std::vector<std::string> environment = environment_for_other_programs();
  std::vector<char*> envp;
  for (std::string& entry : environment) envp.push_back(entry.data());
  envp.push_back(nullptr);
  ::execve(target->c_str(), argv, envp.data());
  log::error(log::shell(), "could not start the updated agent {}: {}", target->string(), std::strerror(errno));
}

}  // namespace quorvel::lib
