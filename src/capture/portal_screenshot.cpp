#include "capture/portal_screenshot.hpp"

#include <gio/gio.h>

#include <random>

namespace quorvel::capture {
namespace {

constexpr const char* kPortalName = "org.freedesktop.portal.Desktop";
constexpr const char* kPortalPath = "/org/freedesktop/portal/desktop";

struct Answer {
  std::string portal;  // the unique bus name that owned the portal's name when we asked
  bool arrived = false;
  bool timed_out = false;
  bool subscription_gone = false;
  guint32 response = 2;
  std::string uri;
};

void on_response(GDBusConnection*, const gchar* sender, const gchar*, const gchar*, const gchar*, GVariant* params,
                 gpointer data) {
  auto* answer = static_cast<Answer*>(data);
  // The subscription names the sender already; any other connection on the
  // bus can send a signal with this path, and its file must not be taken.
  if (sender == nullptr || answer->portal != sender) return;
  if (answer->arrived || !g_variant_is_of_type(params, G_VARIANT_TYPE("(ua{sv})"))) return;
  GVariant* results = nullptr;
  g_variant_get(params, "(u@a{sv})", &answer->response, &results);
  const gchar* uri = nullptr;
  if (g_variant_lookup(results, "uri", "&s", &uri)) answer->uri = uri;
  g_variant_unref(results);
  answer->arrived = true;
}

void on_unsubscribed(gpointer data) { static_cast<Answer*>(data)->subscription_gone = true; }

gboolean on_timeout(gpointer data) {
  static_cast<Answer*>(data)->timed_out = true;
  return G_SOURCE_REMOVE;
}

std::string random_token() {
  std::random_device rd;
  return "quorvel" + std::to_string(rd()) + std::to_string(rd());
}

// The path the portal gives the request: our unique name without ':' and
// with '.' as '_', then the token we chose.
std::string request_path(GDBusConnection* conn, const std::string& token) {
  std::string sender = g_dbus_connection_get_unique_name(conn);
  if (!sender.empty() && sender[0] == ':') sender.erase(0, 1);
  for (char& c : sender) {
    if (c == '.') c = '_';
  }
  // Appended piece by piece: GCC 12 misreads chained operator+ here (-Warray-bounds).
  std::string path = kPortalPath;
  path.append("/request/").append(sender).append("/").append(token);
  return path;
}

std::string take_message(GError* error) {
  std::string text = error ? error->message : "unknown error";
  if (error) g_error_free(error);
  return text;
}

// Everything one request owns: a private main context for its signal, and a
// connection of its own, so that concurrent callers and GTK's main loop never
// see each other's messages.
class Request {
 public:
  Request() : context_(g_main_context_new()) { g_main_context_push_thread_default(context_); }
  ~Request() {
    unsubscribe();
    if (conn_) {
      g_dbus_connection_close_sync(conn_, nullptr, nullptr);
      g_object_unref(conn_);
    }
    // Let callbacks already queued for this context run, so nothing refers to
    // `answer_` after we return.
    while (g_main_context_iteration(context_, FALSE)) {
    }
    g_main_context_pop_thread_default(context_);
    g_main_context_unref(context_);
  }
  Request(const Request&) = delete;
  Request& operator=(const Request&) = delete;

  Result<std::string, std::string> run(const PortalOptions& options) {
    GError* error = nullptr;
    gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (!address) return Err{"the session bus is not reachable: " + take_message(error)};
    conn_ = g_dbus_connection_new_for_address_sync(
        address,
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error);
    g_free(address);
    if (!conn_) return Err{"the session bus is not reachable: " + take_message(error)};

    auto owner = portal_owner();
    if (!owner) return Err{"the screenshot portal is unavailable: " + owner.error()};
    answer_.portal = std::move(owner).value();

    // Listen before asking: the portal may answer before its reply reaches us.
    const std::string token = random_token();
    std::string path = request_path(conn_, token);
    subscribe(path);

    GVariantBuilder opts;
    g_variant_builder_init(&opts, G_VARIANT_TYPE_VARDICT);
    g_variant_builder_add(&opts, "{sv}", "handle_token", g_variant_new_string(token.c_str()));
    g_variant_builder_add(&opts, "{sv}", "interactive", g_variant_new_boolean(FALSE));
    GVariant* reply = g_dbus_connection_call_sync(
        conn_, answer_.portal.c_str(), kPortalPath, "org.freedesktop.portal.Screenshot", "Screenshot",
        g_variant_new("(sa{sv})", "", &opts), G_VARIANT_TYPE("(o)"), G_DBUS_CALL_FLAGS_NONE,
        static_cast<gint>(options.timeout.count()), nullptr, &error);
    if (!reply) return Err{"the screenshot portal is unavailable: " + take_message(error)};
    const gchar* handle = nullptr;
    g_variant_get(reply, "(&o)", &handle);
    if (path != handle) {
      // Older portals choose the path themselves.
      path = handle;
      unsubscribe();
      subscribe(path);
    }
    g_variant_unref(reply);

    GSource* timer = g_timeout_source_new(static_cast<guint>(options.timeout.count()));
    g_source_set_callback(timer, on_timeout, &answer_, nullptr);
    g_source_attach(timer, context_);
    while (!answer_.arrived && !answer_.timed_out) g_main_context_iteration(context_, TRUE);
    g_source_destroy(timer);
    g_source_unref(timer);

    if (!answer_.arrived) {
      return Err{"the screenshot portal did not answer within " + std::to_string(options.timeout.count()) + " ms"};
    }
    if (answer_.response == 1) return Err{std::string("the screenshot portal request was denied")};
    // A stored "no" to the screenshot permission comes back as 2 without a
    // dialog, as does a backend's own failure: the text covers both.
    if (answer_.response == 2) {
      return Err{std::string("the screenshot portal refused the screenshot or could not take it (response 2)")};
    }
    if (answer_.response != 0) {
      return Err{"the screenshot portal request failed (response " + std::to_string(answer_.response) + ")"};
    }
    if (answer_.uri.empty()) return Err{std::string("the screenshot portal answered without an image")};
    return answer_.uri;
  }

 private:
  // The unique name behind the portal's well-known name, started first when
  // nobody owns it and the bus can activate it. The request goes to that name
  // and only its answer counts, even if the well-known name changes hands.
  Result<std::string, std::string> portal_owner() {
    if (auto owner = name_owner(); owner) return owner;
    GError* error = nullptr;
    GVariant* started = g_dbus_connection_call_sync(
        conn_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "StartServiceByName",
        g_variant_new("(su)", kPortalName, 0u), G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &error);
    if (!started) return Err{take_message(error)};
    g_variant_unref(started);
    return name_owner();
  }

  Result<std::string, std::string> name_owner() {
    GError* error = nullptr;
    GVariant* owner = g_dbus_connection_call_sync(
        conn_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "GetNameOwner",
        g_variant_new("(s)", kPortalName), G_VARIANT_TYPE("(s)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &error);
    if (!owner) return Err{take_message(error)};
    const gchar* name = nullptr;
    g_variant_get(owner, "(&s)", &name);
    std::string unique = name;
    g_variant_unref(owner);
    return unique;
  }

  void subscribe(const std::string& path) {
    answer_.subscription_gone = false;
    subscription_ = g_dbus_connection_signal_subscribe(conn_, answer_.portal.c_str(), "org.freedesktop.portal.Request", "Response",
                                                       path.c_str(), nullptr, G_DBUS_SIGNAL_FLAGS_NONE, on_response,
                                                       &answer_, on_unsubscribed);
  }

  void unsubscribe() {
    if (subscription_ == 0) return;
    g_dbus_connection_signal_unsubscribe(conn_, subscription_);
    subscription_ = 0;
    while (!answer_.subscription_gone) g_main_context_iteration(context_, TRUE);
  }

  GMainContext* context_;
  GDBusConnection* conn_ = nullptr;
  guint subscription_ = 0;
  Answer answer_;
};

}  // namespace

Result<std::string, std::string> request_portal_screenshot(const PortalOptions& options) {
  Request request;
  return request.run(options);
}

}  // namespace quorvel::capture
