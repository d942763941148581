#include "commands/tray_menu.hpp"

#include <algorithm>

#include "engine/engine.hpp"
#include "engine/projects/projects.hpp"
#include "util/log.hpp"

namespace quorvel::commands {
namespace {

bool flag(const Json& snapshot, const char* name) {
  const auto it = snapshot.find(name);
  return it != snapshot.end() && it->is_boolean() && it->get<bool>();
}

bool on_break(const Json& snapshot) {
  const auto it = snapshot.find("onBreak");
  return it != snapshot.end() && !it->is_null();
}

std::int64_t elapsed_seconds(const Json& snapshot) {
  const auto it = snapshot.find("elapsedSessionSeconds");
  return it != snapshot.end() && it->is_number_integer() ? it->get<std::int64_t>() : 0;
}

std::string two_digits(std::int64_t n) { return (n < 10 ? "0" : "") + std::to_string(n); }

// The page's own command for each move, so the tray can never do what the page could not.
Reply dispatch_toggle(const CommandRegistry& registry, const std::shared_ptr<engine::Engine>& engine,
                      const Json& snapshot) {
  if (flag(snapshot, "tracking")) return registry.dispatch("stop_timer", Json::object(), engine);
  if (on_break(snapshot)) return registry.dispatch("resume_break", Json::object(), engine);
  const Json selection = engine::last_selection(*engine);
  const auto project = selection.is_object() ? selection.find("projectId") : selection.end();
  if (!flag(snapshot, "signedIn") || !selection.is_object() || project == selection.end() || !project->is_string()) {
    return Reply::failed({"NO_SELECTION", "Choose a project first.", {}});
  }
  const auto task = selection.find("taskId");
  return registry.dispatch(
      "start_timer",
      Json{{"projectId", *project}, {"taskId", task != selection.end() && task->is_string() ? *task : Json(nullptr)}},
      engine);
}

// A CommandError's message, or the shell's own error text.
std::string failure_text(const Reply& r) {
  if (r.value.is_string()) return r.value.get<std::string>();
  const auto message = r.value.find("message");
  return message != r.value.end() && message->is_string() ? message->get<std::string>() : r.value.dump();
}

}  // namespace

std::string elapsed_hms(std::int64_t seconds) {
  const std::int64_t s = std::max<std::int64_t>(seconds, 0);
  return std::to_string(s / 3600) + ":" + two_digits(s / 60 % 60) + ":" + two_digits(s % 60);
}

TrayMenu tray_menu(const Json& snapshot) {
  TrayMenu m;
  const bool signed_in = flag(snapshot, "signedIn");
  const bool tracking = flag(snapshot, "tracking");
  const bool paused = on_break(snapshot);
  if (!signed_in) {
    m.status = "Signed out";
  } else if (tracking) {
    m.status = "Tracking " + elapsed_hms(elapsed_seconds(snapshot));
  } else {
    m.status = paused ? "On break" : "Not tracking";
  }
  m.toggle_label = tracking ? "Stop timer" : paused ? "Resume" : "Start timer";
  m.toggle_enabled = signed_in;
  m.tooltip = "Quorvel \u2014 " + m.status;
  return m;
}

bool toggle_from_tray(const CommandRegistry& registry, const std::shared_ptr<engine::Engine>& engine) {
  Json snapshot;
  {
    auto s = engine->lock();
    snapshot = engine->snapshot(*s);
  }
  const Reply reply = dispatch_toggle(registry, engine, snapshot);
  if (reply.kind == Reply::Kind::Ok) return false;
  log::info(log::shell(), "tray start/stop: {}", failure_text(reply));
  return true;
}

}  // namespace quorvel::commands
