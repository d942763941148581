#include "session_programs.hpp"

#include <sys/stat.h>

#include <chrono>
#include <filesystem>

#include "support/test_programs.hpp"

namespace quorvel::test {

Result<std::string, std::string> copy_into_session(const WaylandCompositor& compositor, const char* relative_path) {
  const std::filesystem::path from = test_program(relative_path);
  const std::string to = compositor.runtime_dir() + "/" + from.filename().string();
  std::error_code ec;
  // A copy already there may be running: it is the same program.
  if (std::filesystem::exists(to)) return to;
  std::filesystem::copy_file(from, to, ec);
  if (ec) return Err("cannot copy " + from.string() + ": " + ec.message());
  if (::chmod(to.c_str(), 0755) != 0) return Err("cannot make " + to + " executable");
  return to;
}

Result<std::unique_ptr<ChildProcess>, std::string> open_gtk_window(const WaylandCompositor& compositor,
                                                                   const std::string& app_id,
                                                                   const std::string& title,
                                                                   const std::string& title_file,
                                                                   const std::string& gdk_backend) {
  auto program = copy_into_session(compositor, WAYLAND_TEST_WINDOW);
  if (!program) return Err(program.error());
  std::vector<std::string> argv = {*program, app_id, title};
  if (!title_file.empty()) argv.push_back(title_file);
  auto window = compositor.spawn(argv, {{"GDK_BACKEND", gdk_backend}, {"NO_AT_BRIDGE", "1"}});
  if (!window) return Err("cannot start the GTK window " + title);
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(15);
  while (std::chrono::steady_clock::now() < end) {
    auto line = window->read_line(std::chrono::milliseconds(200));
    if (line && *line == "shown") return window;
    if (window->wait_exit(std::chrono::milliseconds(0))) break;
  }
  return Err("the GTK window " + title + " did not appear; the compositor said:\n" + compositor.log());
}

}  // namespace quorvel::test
