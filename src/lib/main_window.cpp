#include "lib/main_window.hpp"

#include "lib/app_identity.hpp"
#include "lib/page_assets.hpp"
#include "lib/page_navigation.hpp"
#include "lib/tray_icon.hpp"
#include "util/log.hpp"

namespace quorvel::lib {
namespace {

// The window "main" while it exists; a weak pointer clears it on destroy.
GtkWindow* g_main_window = nullptr;

constexpr const char* kNoTrayTitle = "Quorvel keeps running";
constexpr const char* kNoTrayText =
    "This desktop shows no tray icon for Quorvel, so closing the window only hides it: the timer and everything "
    "else go on. To open the window again, launch Quorvel again from your applications. On GNOME, an extension "
    "that shows tray icons (such as \u201cAppIndicator and KStatusNotifierItem Support\u201d) gives Quorvel an "
    "icon in the top bar.";

// Said once per run: after that the user knows where the window went.
bool g_told_no_tray = false;

void on_no_tray_answered(GtkDialog* dialog, gint, gpointer window) {
  gtk_widget_destroy(GTK_WIDGET(dialog));
  gtk_widget_hide(GTK_WIDGET(window));
}

// Without a tray icon a hidden window is found only by launching the app
// again: the first close says so before the window goes.
void tell_no_tray(GtkWindow* window) {
  g_told_no_tray = true;
  log::info(log::shell(), "no tray icon is shown on this desktop: the window's first close says how to bring it back");
  const auto flags = static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT);
  GtkWidget* dialog =
      gtk_message_dialog_new(window, flags, GTK_MESSAGE_INFO, GTK_BUTTONS_OK, "%s", kNoTrayTitle);
  gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s", kNoTrayText);
  gtk_window_set_title(GTK_WINDOW(dialog), kNoTrayTitle);
  g_signal_connect(dialog, "response", G_CALLBACK(on_no_tray_answered), window);
  gtk_widget_show(dialog);
}

gboolean on_delete(GtkWidget* widget, GdkEvent*, gpointer) {
  if (!g_told_no_tray && !tray_icon_shown()) {
    tell_no_tray(GTK_WINDOW(widget));
  } else {
    gtk_widget_hide(widget);
  }
  return TRUE;  // refuse the close: the agent lives on in the tray
}

void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer) {
  if (event != WEBKIT_LOAD_FINISHED) return;
  if (g_object_get_data(G_OBJECT(view), "quorvel-page-loaded") != nullptr) return;
  g_object_set_data(G_OBJECT(view), "quorvel-page-loaded", GINT_TO_POINTER(1));
  log::info(log::shell(), "page loaded");
}

gboolean on_load_failed(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError* error, gpointer) {
  log::error(log::shell(), "page {} failed to load: {}", uri ? uri : "", error ? error->message : "unknown error");
  return FALSE;
}

}  // namespace

void lock_down_settings(WebKitSettings* settings) {
  webkit_settings_set_enable_developer_extras(settings, FALSE);
  webkit_settings_set_allow_file_access_from_file_urls(settings, FALSE);
  webkit_settings_set_allow_universal_access_from_file_urls(settings, FALSE);
  webkit_settings_set_disable_web_security(settings, FALSE);
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  webkit_settings_set_javascript_can_access_clipboard(settings, FALSE);
  webkit_settings_set_allow_modal_dialogs(settings, FALSE);
  webkit_settings_set_allow_top_navigation_to_data_urls(settings, FALSE);
  // Camera, microphone and peer connections.
  webkit_settings_set_enable_media_stream(settings, FALSE);
  webkit_settings_set_enable_mock_capture_devices(settings, FALSE);
  webkit_settings_set_enable_webrtc(settings, FALSE);
  webkit_settings_set_enable_encrypted_media(settings, FALSE);
  // The page's console would otherwise land in our logs unfiltered.
  webkit_settings_set_enable_write_console_messages_to_stdout(settings, FALSE);
}

MainWindow create_main_window(WebKitWebContext* context, WebKitUserContentManager* content, bool automation) {
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), kProductName);
  gtk_window_set_role(GTK_WINDOW(window), kMainWindowLabel);
  gtk_window_set_default_size(GTK_WINDOW(window), kMainWindowWidth, kMainWindowHeight);
  GdkGeometry min{};
  min.min_width = kMainWindowMinWidth;
  min.min_height = kMainWindowMinHeight;
  gtk_window_set_geometry_hints(GTK_WINDOW(window), nullptr, &min, GDK_HINT_MIN_SIZE);
  g_signal_connect(window, "delete-event", G_CALLBACK(on_delete), nullptr);

  auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager",
                                            content, "is-controlled-by-automation", automation ? TRUE : FALSE,
                                            nullptr));
  lock_down_settings(webkit_web_view_get_settings(view));
  // A small page of text and bars: drawn without the compositor its first
  // frame comes sooner and the one-second redraw wakes less.
  webkit_settings_set_hardware_acceleration_policy(webkit_web_view_get_settings(view),
                                                   WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), nullptr);
  g_signal_connect(view, "load-failed", G_CALLBACK(on_load_failed), nullptr);
  keep_view_on_page(view);
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));

  g_main_window = GTK_WINDOW(window);
  g_object_add_weak_pointer(G_OBJECT(window), reinterpret_cast<gpointer*>(&g_main_window));
  return MainWindow{GTK_WINDOW(window), view};
}

void load_page(WebKitWebView* view) { webkit_web_view_load_uri(view, kPageUri); }

void show_main_window() {
  if (g_main_window == nullptr) return;
  gtk_widget_show_all(GTK_WIDGET(g_main_window));
  gtk_window_deiconify(g_main_window);
  gtk_window_present(g_main_window);
}

void hide_main_window() {
  if (g_main_window != nullptr) gtk_widget_hide(GTK_WIDGET(g_main_window));
}

void destroy_main_window() {
  if (g_main_window != nullptr) gtk_widget_destroy(GTK_WIDGET(g_main_window));
}

}  // namespace quorvel::lib
