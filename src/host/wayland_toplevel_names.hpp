#pragma once
// The title and application name of a Wayland toplevel, by the same rules
// as an X11 window's: an XWayland window's app id is its X11 class, so both
// paths name it alike.
#include <optional>
#include <string>
#include <string_view>

#include "engine/host.hpp"

namespace quorvel::host {

// The app id our own window carries (the GtkApplication's id).
inline constexpr std::string_view kOwnAppId = "com.pembra.quorvel";

// Trimmed and cut like window_names; `own` names our window "Quorvel", as
// the X11 path does.
engine::ForegroundWindow toplevel_names(const std::optional<std::string>& app_id,
                                        const std::optional<std::string>& title, bool own);

}  // namespace quorvel::host
