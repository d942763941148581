#include "credentials/libsecret_backend.hpp"

#include <libsecret/secret.h>
#include <sys/stat.h>

#include <cstdlib>
#include <string>

#include "credentials/bounded_wait.hpp"

namespace quorvel::credentials {
namespace {

constexpr const char* kSecretsBusName = "org.freedesktop.secrets";

const SecretSchema* schema() {
  static const SecretSchema s = [] {
    SecretSchema built{};
    built.name = "com.pembra.quorvel.Credential";
    built.flags = SECRET_SCHEMA_NONE;
    built.attributes[0] = {"account", SECRET_SCHEMA_ATTRIBUTE_STRING};
    return built;
  }();
  return &s;
}

std::int64_t steady_ms() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Takes ownership of `error`.
std::string take_message(GError* error) {
  std::string text = error && error->message ? error->message : "unknown error";
  if (error) g_error_free(error);
  return text;
}

// Without an address in the environment or a bus socket in the runtime
// directory, GIO would try to autolaunch a bus: there is none to ask.
bool session_bus_configured() {
  const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  if (address && *address) return true;
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (!runtime || !*runtime) return false;
  struct stat st {};
  return stat((std::string(runtime) + "/bus").c_str(), &st) == 0 && S_ISSOCK(st.st_mode);
}

// One call to the bus daemon itself; null when it failed or ran out of time.
GVariant* ask_bus(GDBusConnection* bus, const char* method, GVariant* args, const char* reply_type,
                  std::chrono::milliseconds limit) {
  BoundedWait wait(limit);
  g_dbus_connection_call(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", method, args,
                         G_VARIANT_TYPE(reply_type), G_DBUS_CALL_FLAGS_NONE, static_cast<gint>(limit.count()),
                         wait.cancellable(), BoundedWait::on_ready, wait.user_data());
  GAsyncResult* done = wait.wait();
  if (!done) return nullptr;
  GError* error = nullptr;
  GVariant* reply = g_dbus_connection_call_finish(bus, done, &error);
  if (error) g_error_free(error);
  return reply;
}

bool secrets_reachable(GDBusConnection* bus, std::chrono::milliseconds limit) {
  if (GVariant* owned = ask_bus(bus, "NameHasOwner", g_variant_new("(s)", kSecretsBusName), "(b)", limit)) {
    gboolean has_owner = FALSE;
    g_variant_get(owned, "(b)", &has_owner);
    g_variant_unref(owned);
    if (has_owner) return true;
  }
  GVariant* names = ask_bus(bus, "ListActivatableNames", nullptr, "(as)", limit);
  if (!names) return false;
  bool activatable = false;
  GVariantIter* iter = nullptr;
  const gchar* name = nullptr;
  g_variant_get(names, "(as)", &iter);
  while (g_variant_iter_loop(iter, "&s", &name)) activatable = activatable || g_strcmp0(name, kSecretsBusName) == 0;
  g_variant_iter_free(iter);
  g_variant_unref(names);
  return activatable;
}

}  // namespace

LibsecretBackend::LibsecretBackend(Options options) : options_(options) {}

std::optional<std::string> LibsecretBackend::quiet_period() const {
  if (steady_ms() < quiet_until_ms_.load()) return "the secret service did not answer a moment ago";
  return std::nullopt;
}

std::string LibsecretBackend::timed_out() {
  quiet_until_ms_.store(steady_ms() + options_.quiet_after_timeout.count());
  return "the secret service did not answer within " + std::to_string(options_.limit.count()) + " ms";
}

Status<std::string> LibsecretBackend::store(const std::string& account, const std::string& secret) {
  if (auto quiet = quiet_period()) return Err{*quiet};
  BoundedWait wait(options_.limit);
  const std::string label = "Quorvel Desktop Tracker sign-in (" + account + ")";
  secret_password_store(schema(), SECRET_COLLECTION_DEFAULT, label.c_str(), secret.c_str(), wait.cancellable(),
                        BoundedWait::on_ready, wait.user_data(), "account", account.c_str(), nullptr);
  GAsyncResult* done = wait.wait();
  if (!done) return Err{timed_out()};
  GError* error = nullptr;
  if (!secret_password_store_finish(done, &error)) return Err{take_message(error)};
  return ok_unit;
}

Result<std::optional<std::string>, std::string> LibsecretBackend::lookup(const std::string& account) {
  if (auto quiet = quiet_period()) return Err{*quiet};
  BoundedWait wait(options_.limit);
  secret_password_lookup(schema(), wait.cancellable(), BoundedWait::on_ready, wait.user_data(), "account",
                         account.c_str(), nullptr);
  GAsyncResult* done = wait.wait();
  if (!done) return Err{timed_out()};
  GError* error = nullptr;
  gchar* found = secret_password_lookup_finish(done, &error);
  if (error) return Err{take_message(error)};
  if (!found) return std::optional<std::string>{};
  std::optional<std::string> secret{found};
  secret_password_free(found);
  return secret;
}

Status<std::string> LibsecretBackend::remove(const std::string& account) {
  if (auto quiet = quiet_period()) return Err{*quiet};
  BoundedWait wait(options_.limit);
  secret_password_clear(schema(), wait.cancellable(), BoundedWait::on_ready, wait.user_data(), "account",
                        account.c_str(), nullptr);
  GAsyncResult* done = wait.wait();
  if (!done) return Err{timed_out()};
  GError* error = nullptr;
  // False without an error: there was nothing to remove, which is fine.
  secret_password_clear_finish(done, &error);
  if (error) return Err{take_message(error)};
  return ok_unit;
}

std::shared_ptr<SecretBackend> open_secret_service(LibsecretBackend::Options options) {
  if (!session_bus_configured()) return nullptr;
  GDBusConnection* bus = nullptr;
  {
    BoundedWait wait(options.limit);
    g_bus_get(G_BUS_TYPE_SESSION, wait.cancellable(), BoundedWait::on_ready, wait.user_data());
    GAsyncResult* done = wait.wait();
    if (!done) return nullptr;
    GError* error = nullptr;
    bus = g_bus_get_finish(done, &error);
    if (error) g_error_free(error);
  }
  if (!bus) return nullptr;
  const bool reachable = secrets_reachable(bus, options.limit);
  g_object_unref(bus);
  if (!reachable) return nullptr;
  return std::make_shared<LibsecretBackend>(options);
}

}  // namespace quorvel::credentials
