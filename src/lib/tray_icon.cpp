#include "lib/tray_icon.hpp"

#include <gtk/gtk.h>
#include <libayatana-appindicator/app-indicator.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <future>

#include "db/data_dir.hpp"
#include "lib/app_identity.hpp"
#include "lib/main_window.hpp"
#include "lib/page_assets.hpp"
#include "lib/quit.hpp"
#include "util/atomic_file.hpp"
#include "util/log.hpp"

// AppIndicator shows the menu on a StatusNotifierItem host and, without one,
// falls back to a status icon of its own whose left click opens the menu.
// The subclass gives the fallback the agent's behaviour instead.
extern "C" {
struct QuorvelIndicator {
  AppIndicator parent;
};
struct QuorvelIndicatorClass {
  AppIndicatorClass parent_class;
};
GType quorvel_indicator_get_type();
}

namespace quorvel::lib {

struct TrayIcon::Widgets {
  AppIndicator* indicator = nullptr;
  GtkWidget* menu = nullptr;
  GtkWidget* status = nullptr;
  GtkWidget* toggle = nullptr;
  GdkPixbuf* image = nullptr;  // may be null: the program then has no icon
  GtkStatusIcon* fallback = nullptr;
  // What the items show now; the texts at creation to begin with.
  commands::TrayMenu shown{"Not tracking", "Start timer", true, kProductName};
};

namespace {

constexpr const char* kIconName = "com.pembra.quorvel";
constexpr const char* kIconFile = "com.pembra.quorvel.svg";
constexpr int kIconSize = 128;

// What the desktop shows of the tray, for the window's close. Main thread.
bool g_on_host = false;
GtkStatusIcon* g_status_icon = nullptr;

TrayIcon::Widgets* widgets_of(AppIndicator* indicator) {
  return static_cast<TrayIcon::Widgets*>(g_object_get_data(G_OBJECT(indicator), "quorvel-tray"));
}

void on_fallback_activate(GtkStatusIcon*, gpointer) { show_main_window(); }

void on_fallback_popup(GtkStatusIcon*, guint, guint, gpointer menu) {
  gtk_menu_popup_at_pointer(GTK_MENU(menu), nullptr);
}

GtkStatusIcon* make_fallback(AppIndicator* indicator) {
  TrayIcon::Widgets* w = widgets_of(indicator);
  if (w == nullptr) return nullptr;
  log::info(log::shell(), "no StatusNotifierItem host on this desktop: the tray uses a GTK status icon");
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  GtkStatusIcon* icon = w->image != nullptr ? gtk_status_icon_new_from_pixbuf(w->image) : gtk_status_icon_new();
  gtk_status_icon_set_name(icon, kTrayId);
  gtk_status_icon_set_title(icon, kProductName);
  gtk_status_icon_set_tooltip_text(icon, w->shown.tooltip.c_str());
  G_GNUC_END_IGNORE_DEPRECATIONS
  g_signal_connect(icon, "activate", G_CALLBACK(on_fallback_activate), nullptr);
  g_signal_connect(icon, "popup-menu", G_CALLBACK(on_fallback_popup), w->menu);
  w->fallback = icon;
  g_status_icon = icon;
  return icon;
}

void drop_fallback(AppIndicator* indicator, GtkStatusIcon* icon) {
  if (TrayIcon::Widgets* w = widgets_of(indicator); w != nullptr && w->fallback == icon) w->fallback = nullptr;
  if (g_status_icon == icon) g_status_icon = nullptr;
  if (icon != nullptr) g_object_unref(icon);
}

void on_connection_changed(AppIndicator*, gboolean connected, gpointer) {
  g_on_host = connected != FALSE;
  if (connected) log::info(log::shell(), "the tray icon is on the desktop's StatusNotifierItem host");
}

}  // namespace
}  // namespace quorvel::lib

extern "C" {
G_DEFINE_TYPE(QuorvelIndicator, quorvel_indicator, APP_INDICATOR_TYPE)

static void quorvel_indicator_class_init(QuorvelIndicatorClass* klass) {
  AppIndicatorClass* base = APP_INDICATOR_CLASS(klass);
  base->fallback = quorvel::lib::make_fallback;
  base->unfallback = quorvel::lib::drop_fallback;
}

static void quorvel_indicator_init(QuorvelIndicator*) {}
}

namespace quorvel::lib {
namespace {

// The 128 x 128 application icon from the page's SVG; null when it cannot be
// drawn (no SVG loader), and the tray then shows the host's default.
GdkPixbuf* load_app_icon(GResource* page, GBytes** svg_out) {
  gchar* path = g_strconcat(kPageResourcePrefix, "/quorvel.svg", nullptr);
  GBytes* svg = g_resource_lookup_data(page, path, G_RESOURCE_LOOKUP_FLAGS_NONE, nullptr);
  g_free(path);
  if (svg == nullptr) return nullptr;
  GInputStream* in = g_memory_input_stream_new_from_bytes(svg);
  GError* error = nullptr;
  GdkPixbuf* image = gdk_pixbuf_new_from_stream_at_scale(in, kIconSize, kIconSize, TRUE, nullptr, &error);
  g_object_unref(in);
  if (image == nullptr) {
    log::warn(log::shell(), "the application icon cannot be drawn: {}", error ? error->message : "unknown error");
    g_clear_error(&error);
  }
  *svg_out = svg;
  return image;
}

// A StatusNotifierItem host draws icons by name from a theme folder: the
// icon goes into a private one under the runtime folder.
std::optional<std::string> write_icon_theme(GBytes* svg) {
  const std::filesystem::path root = std::filesystem::path(g_get_user_runtime_dir()) / db::kAppIdentifier / "icons";
  const std::filesystem::path dir = root / "hicolor" / "scalable" / "apps";
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (ec) return std::nullopt;
  gsize size = 0;
  const auto* data = static_cast<const std::uint8_t*>(g_bytes_get_data(svg, &size));
  if (!util::write_file_atomically(dir / kIconFile, std::span(data, size), 0644)) {
    return std::nullopt;
  }
  return root.string();
}

GtkWidget* add_item(GtkWidget* menu, const char* text, bool enabled) {
  GtkWidget* item = gtk_menu_item_new_with_label(text);
  gtk_widget_set_sensitive(item, enabled ? TRUE : FALSE);
  gtk_menu_shell_append(GTK_MENU_SHELL(menu), item);
  return item;
}

void add_separator(GtkWidget* menu) { gtk_menu_shell_append(GTK_MENU_SHELL(menu), gtk_separator_menu_item_new()); }

void on_open(GtkMenuItem*, gpointer) { show_main_window(); }
void on_quit(GtkMenuItem*, gpointer) { request_quit(); }
void on_toggle(GtkMenuItem*, gpointer actions) {
  const auto& toggle = static_cast<const TrayActions*>(actions)->toggle;
  if (toggle) toggle();
}

}  // namespace

Result<std::shared_ptr<TrayIcon>, std::string> TrayIcon::create(GResource* page, TrayActions actions) {
  std::shared_ptr<TrayIcon> tray(new TrayIcon());
  tray->actions_ = std::move(actions);
  auto w = std::make_unique<Widgets>();

  GBytes* svg = nullptr;
  w->image = load_app_icon(page, &svg);
  if (w->image != nullptr) gtk_window_set_default_icon(w->image);
  const std::optional<std::string> theme = svg != nullptr ? write_icon_theme(svg) : std::nullopt;
  if (svg != nullptr) g_bytes_unref(svg);

  w->menu = gtk_menu_new();
  g_object_ref_sink(w->menu);
  w->status = add_item(w->menu, "Not tracking", false);
  add_separator(w->menu);
  w->toggle = add_item(w->menu, "Start timer", true);
  GtkWidget* open = add_item(w->menu, "Open Quorvel", true);
  add_separator(w->menu);
  GtkWidget* quit = add_item(w->menu, "Quit Quorvel", true);
  g_signal_connect(w->toggle, "activate", G_CALLBACK(on_toggle), &tray->actions_);
  g_signal_connect(open, "activate", G_CALLBACK(on_open), nullptr);
  g_signal_connect(quit, "activate", G_CALLBACK(on_quit), nullptr);
  gtk_widget_show_all(w->menu);

  // The fallback reads the widgets from the indicator as soon as it exists.
  w->indicator = APP_INDICATOR(g_object_new(quorvel_indicator_get_type(), "id", kTrayId, "category",
                                            "ApplicationStatus", "icon-name", kIconName, "icon-theme-path",
                                            theme ? theme->c_str() : nullptr, "title", kProductName, nullptr));
  if (w->indicator == nullptr) {
    g_object_unref(w->menu);
    if (w->image != nullptr) g_object_unref(w->image);
    return Err{std::string("the tray icon could not be created")};
  }
  g_object_set_data(G_OBJECT(w->indicator), "quorvel-tray", w.get());
  g_signal_connect(w->indicator, "connection-changed", G_CALLBACK(on_connection_changed), nullptr);
  app_indicator_set_menu(w->indicator, GTK_MENU(w->menu));
  // Hosts open the menu on a left click; a middle click opens the window.
  app_indicator_set_secondary_activate_target(w->indicator, open);
  app_indicator_set_status(w->indicator, APP_INDICATOR_STATUS_ACTIVE);
  tray->widgets_ = std::move(w);
  return tray;
}

void TrayIcon::apply(const commands::TrayMenu& menu) {
  Widgets* w = widgets_.get();
  if (w == nullptr) return;
  // While tracking only the status line and the tooltip change each second;
  // every item set anew would be announced to the host anew.
  if (menu.status != w->shown.status) gtk_menu_item_set_label(GTK_MENU_ITEM(w->status), menu.status.c_str());
  if (menu.toggle_label != w->shown.toggle_label) {
    gtk_menu_item_set_label(GTK_MENU_ITEM(w->toggle), menu.toggle_label.c_str());
  }
  if (menu.toggle_enabled != w->shown.toggle_enabled) {
    gtk_widget_set_sensitive(w->toggle, menu.toggle_enabled ? TRUE : FALSE);
  }
  if (menu.tooltip != w->shown.tooltip) {
    // AppIndicator has no tooltip of its own: hosts show the item's title.
    app_indicator_set_title(w->indicator, menu.tooltip.c_str());
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    if (w->fallback != nullptr) gtk_status_icon_set_tooltip_text(w->fallback, menu.tooltip.c_str());
    G_GNUC_END_IGNORE_DEPRECATIONS
  }
  w->shown = menu;
}

void TrayIcon::push(const commands::TrayMenu& menu) {
  if (closed_) return;
  struct Call {
    TrayIcon* tray;
    commands::TrayMenu menu;
    std::promise<void> done;
  };
  auto* call = new Call{this, menu, {}};
  std::future<void> done = call->done.get_future();
  g_main_context_invoke_full(
      nullptr, G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        auto* c = static_cast<Call*>(data);
        if (!c->tray->closed_) c->tray->apply(c->menu);
        c->done.set_value();
        return G_SOURCE_REMOVE;
      },
      call, [](gpointer data) { delete static_cast<Call*>(data); });
  // Bounded: once the loop has ended nobody runs the call (it is freed with
  // the context), and the refresher must not hold up the exit.
  done.wait_for(std::chrono::seconds(1));
}

void TrayIcon::destroy() {
  closed_ = true;
  if (!widgets_) return;
  Widgets* w = widgets_.get();
  g_object_set_data(G_OBJECT(w->indicator), "quorvel-tray", nullptr);
  // The indicator hands its fallback icon, if any, back to drop_fallback.
  g_object_unref(w->indicator);
  g_object_unref(w->menu);
  if (w->image != nullptr) g_object_unref(w->image);
  widgets_.reset();
}

bool tray_icon_shown() {
  if (g_on_host) return true;
  // A status icon shows only where an X11 notification area took it in:
  // never on Wayland, and not on a desktop without one.
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  return g_status_icon != nullptr && gtk_status_icon_is_embedded(g_status_icon);
  G_GNUC_END_IGNORE_DEPRECATIONS
}

TrayIcon::~TrayIcon() = default;

}  // namespace quorvel::lib
