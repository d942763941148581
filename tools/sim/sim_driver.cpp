#include "sim_driver.hpp"

#include "commands/tray_menu.hpp"
#include "engine/startup.hpp"
#include "sync/agent_loops.hpp"
#include "update/appimage_updater.hpp"
#include "update/update_task.hpp"
#include "util/log.hpp"

namespace quorvel::sim {
namespace {

std::optional<activity::InputKind> input_kind(const std::string& name) {
  if (name == "key") return activity::InputKind::KeyPress;
  if (name == "button") return activity::InputKind::ButtonPress;
  if (name == "wheel") return activity::InputKind::Wheel;
  if (name == "motion") return activity::InputKind::Motion;
  return std::nullopt;
}

std::optional<std::uint32_t> parse_color(const Json& v) {
  if (!v.is_string()) return std::nullopt;
  const std::string s = v.get<std::string>();
  if (s.size() != 7 || s[0] != '#') return std::nullopt;
  std::uint32_t rgb = 0;
  for (std::size_t i = 1; i < 7; ++i) {
    const char c = s[i];
    int d = (c >= '0' && c <= '9') ? c - '0' : (c >= 'a' && c <= 'f') ? c - 'a' + 10 : (c >= 'A' && c <= 'F') ? c - 'A' + 10 : -1;
    if (d < 0) return std::nullopt;
    rgb = rgb * 16 + static_cast<std::uint32_t>(d);
  }
  return rgb;
}

std::optional<std::string> optional_text(const Json& request, const char* name) {
  const auto it = request.find(name);
  if (it == request.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

// A whole number of seconds from the request, or nullopt.
std::optional<std::int64_t> seconds_of(const Json& request, const char* name = "seconds") {
  const auto it = request.find(name);
  if (it == request.end() || !it->is_number()) return std::nullopt;
  if (it->is_number_float()) return static_cast<std::int64_t>(it->get<double>() * 1000) ;
  return it->get<std::int64_t>() * 1000;
}

}  // namespace

SimDriver::SimDriver(std::filesystem::path data_dir, std::int64_t wall_ms, EventFilter filter,
                     std::function<void(const std::string&)> out)
    : data_dir_(std::move(data_dir)),
      filter_(filter),
      out_(std::move(out)),
      clock_(std::make_shared<runtime::VirtualClock>(wall_ms)),
      host_(std::make_shared<host::SimulatedHost>(clock_)) {
  host_->set_event_sink([this](const host::EmittedEvent& e) { on_event(e); });
}

SimDriver::~SimDriver() { shut_down(false); }

void SimDriver::on_event(const host::EmittedEvent& e) {
  if (filter_ == EventFilter::None) return;
  if (filter_ == EventFilter::NoTick && e.name == "quorvel://tick") return;
  // The payload is already JSON text; splice it in rather than parse it again.
  out_("{\"event\":" + Json(e.name).dump() + ",\"payload\":" + e.payload_json + "}");
}

std::optional<std::string> SimDriver::start() {
  scheduler_ = std::make_shared<runtime::VirtualScheduler>(clock_);
  monitor_ = std::make_shared<activity::ActivityMonitor>(engine::floor_div(clock_->wall_ms(), 1000));
  // The simulated desktop delivers input through requests: its hook always runs.
  monitor_->mark_started();
  monitor_->set_recording(true);
  auto started = engine::start_engine(engine::StartupInputs{
      .data_dir = data_dir_,
      .host = host_,
      .monitor = monitor_,
      .scheduler = scheduler_,
      .loops = sync::agent_loops(),
      // An installed update restarts the agent once the request that ran it has its reply.
      .update_checker = update::update_checker(
          update::appimage_updater_from_environment([this](const std::filesystem::path&) { restart_pending_ = true; },
                                                    update_public_key_)),
      .random = random_});
  if (!started) return started.error();
  engine_ = std::move(started).value();
  // The first tick is due at once, as in the app.
  scheduler_->run_due();
  return std::nullopt;
}

void SimDriver::shut_down(bool clean) {
  if (engine_ && clean) engine::run_exit_handler(*engine_);
  if (scheduler_) scheduler_->stop();
  engine_.reset();
  scheduler_.reset();
  monitor_.reset();
}

Json SimDriver::reply_ok(const Json& id, Json value) const {
  Json j = Json::object();
  j["id"] = id;
  j["ok"] = std::move(value);
  return j;
}

Json SimDriver::reply_error(const Json& id, Json error) const {
  Json j = Json::object();
  j["id"] = id;
  j["error"] = std::move(error);
  return j;
}

void SimDriver::handle_line(const std::string& line) {
  if (line.find_first_not_of(" \t\r") == std::string::npos) return;
  const Json request = Json::parse(line, nullptr, false);
  if (request.is_discarded() || !request.is_object()) {
    out_(reply_error(nullptr, "the request is not a JSON object").dump());
    return;
  }
  const Json id = request.contains("id") ? request["id"] : Json(nullptr);
  Json reply;
  if (request.contains("sim")) {
    reply = handle_sim(request);
    reply["id"] = id;
    // Keep "id" first, as in command replies.
    Json ordered = Json::object();
    ordered["id"] = id;
    for (auto& [k, v] : reply.items()) if (k != "id") ordered[k] = v;
    reply = std::move(ordered);
  } else if (const auto cmd = request.find("cmd"); cmd != request.end() && cmd->is_string()) {
    const Json args = request.contains("args") ? request["args"] : Json::object();
    const commands::Reply r = registry_.dispatch(cmd->get<std::string>(), args, engine_);
    reply = r.kind == commands::Reply::Kind::Ok ? reply_ok(id, r.value) : reply_error(id, r.value);
  } else {
    reply = reply_error(id, "a request needs \"cmd\" or \"sim\"");
  }
  try {
    out_(reply.dump());
  } catch (const std::exception& e) {
    out_(reply_error(id, std::string("the reply could not be serialised: ") + e.what()).dump());
  }
  if (restart_pending_) {
    restart_pending_ = false;
    log::info(log::shell(), "restarting after the update");
    shut_down(true);
    if (auto error = start()) log::error(log::shell(), "start-up after the update failed: {}", *error);
  }
}

Json SimDriver::handle_sim(const Json& r) {
  const std::string what = r["sim"].is_string() ? r["sim"].get<std::string>() : "";
  auto fail = [&](const std::string& text) { return Json{{"error", text}}; };

  if (what == "restart") {
    const bool clean = r.contains("clean") && r["clean"].is_boolean() && r["clean"].get<bool>();
    shut_down(clean);
    if (auto error = start()) return fail("start-up failed: " + *error);
    return Json{{"ok", nullptr}};
  }
  if (!engine_) return fail("the agent is not running");

  if (what == "advance") {
    const auto ms = seconds_of(r);
    if (!ms || *ms < 0) return fail("advance needs a non-negative \"seconds\"");
    scheduler_->advance(*ms);
    return Json{{"ok", Json{{"wallMs", clock_->wall_ms()}}}};
  }
  if (what == "input") {
    const auto kind = r.contains("kind") && r["kind"].is_string() ? input_kind(r["kind"].get<std::string>()) : std::nullopt;
    if (!kind) return fail("input needs \"kind\": key, button, wheel or motion");
    const std::int64_t count = r.contains("count") && r["count"].is_number_integer() ? r["count"].get<std::int64_t>() : 1;
    const std::int64_t now = engine::floor_div(clock_->wall_ms(), 1000);
    for (std::int64_t i = 0; i < count; ++i) monitor_->record_event(*kind, now);
    return Json{{"ok", nullptr}};
  }
  if (what == "foreground") {
    host_->set_foreground({optional_text(r, "title"), optional_text(r, "app")});
    return Json{{"ok", nullptr}};
  }
  if (what == "monitors") {
    if (!r.contains("monitors") || !r["monitors"].is_array()) return fail("monitors needs an array");
    std::vector<host::SimulatedMonitor> monitors;
    for (const Json& m : r["monitors"]) {
      const auto rgb = m.is_object() && m.contains("color") ? parse_color(m["color"]) : std::nullopt;
      if (!rgb || !m["width"].is_number_unsigned() || !m["height"].is_number_unsigned()) {
        return fail("each monitor needs width, height and a \"#rrggbb\" color");
      }
      monitors.push_back({m["width"].get<std::uint32_t>(), m["height"].get<std::uint32_t>(), *rgb});
    }
    host_->set_monitors(std::move(monitors));
    return Json{{"ok", nullptr}};
  }
  if (what == "capture_fail") {
    const auto text = optional_text(r, "text");
    if (!text) return fail("capture_fail needs \"text\"");
    host_->set_capture_failure(*text);
    return Json{{"ok", nullptr}};
  }
  if (what == "wall_jump") {
    const auto ms = seconds_of(r);
    if (!ms) return fail("wall_jump needs \"seconds\"");
    clock_->jump_wall(*ms);
    return Json{{"ok", nullptr}};
  }
  if (what == "suspend") {
    const auto ms = seconds_of(r);
    if (!ms || *ms < 0) return fail("suspend needs a non-negative \"seconds\"");
    scheduler_->jump(*ms);
    return Json{{"ok", nullptr}};
  }
  if (what == "free_disk") {
    if (!r.contains("bytes") || !(r["bytes"].is_null() || r["bytes"].is_number_unsigned())) {
      return fail("free_disk needs \"bytes\": a number or null");
    }
    host_->set_free_disk(r["bytes"].is_null() ? std::nullopt : std::optional<std::uint64_t>(r["bytes"].get<std::uint64_t>()));
    return Json{{"ok", nullptr}};
  }
  if (what == "autostart") {
    if (!r.contains("enabled") || !(r["enabled"].is_null() || r["enabled"].is_boolean())) {
      return fail("autostart needs \"enabled\": true, false or null");
    }
    host_->set_autostart_state(r["enabled"].is_null() ? std::nullopt : std::optional<bool>(r["enabled"].get<bool>()));
    return Json{{"ok", nullptr}};
  }
  if (what == "tray") {
    Json snapshot;
    {
      auto s = engine_->lock();
      snapshot = engine_->snapshot(*s);
    }
    const commands::TrayMenu m = commands::tray_menu(snapshot);
    return Json{{"ok", {{"status", m.status}, {"toggle", m.toggle_label}, {"toggleEnabled", m.toggle_enabled},
                        {"tooltip", m.tooltip}}}};
  }
  if (what == "tray_toggle") {
    return Json{{"ok", {{"showWindow", commands::toggle_from_tray(registry_, engine_)}}}};
  }
  return fail("unknown sim request \"" + what + "\"");
}

}  // namespace quorvel::sim
