#pragma once
// Our test programs, copied where the compositor's user can run them (the
// build folder may be closed to it), and the GTK window they make.
#include <memory>
#include <string>

#include "support/child_process.hpp"
#include "support/wayland_compositor.hpp"
#include "util/result.hpp"

namespace quorvel::test {

// The copy's absolute path inside the session's runtime folder.
Result<std::string, std::string> copy_into_session(const WaylandCompositor& compositor, const char* relative_path);

// A GTK window with this app id and title, once the compositor maps it;
// `title_file` (optional) retitles it whenever its text changes.
Result<std::unique_ptr<ChildProcess>, std::string> open_gtk_window(const WaylandCompositor& compositor,
                                                                   const std::string& app_id,
                                                                   const std::string& title,
                                                                   const std::string& title_file = "",
                                                                   const std::string& gdk_backend = "wayland");

}  // namespace quorvel::test
