#pragma once
// The window "main": the page in a web view. Closing it only hides it; the
// agent keeps running in the tray.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace quorvel::lib {

struct MainWindow {
  GtkWindow* window = nullptr;
  WebKitWebView* view = nullptr;
};

// Creates the window and its view (not yet shown, page not yet loaded). Under
// automation the view is marked as controlled by it, which WebKit fixes at
// construction.
MainWindow create_main_window(WebKitWebContext* context, WebKitUserContentManager* content, bool automation);

// Sets every setting that could widen what the page may reach, each to its
// closed state, rather than trusting WebKit's defaults of the day: the page
// is our own, local, and needs none of them.
void lock_down_settings(WebKitSettings* settings);

// Starts loading the page and logs "page loaded" when the first load ends.
void load_page(WebKitWebView* view);

// Show, un-minimise and focus the window "main"; nothing when it is gone.
void show_main_window();
void hide_main_window();
// Destroys the window "main" and its view; nothing when it is already gone.
void destroy_main_window();

}  // namespace quorvel::lib
