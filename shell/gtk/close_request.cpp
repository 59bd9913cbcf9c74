// The window manager's close (its close button, Alt+F4) always closes the window. GTK drops a
// close request for a window while a modal dialog has the window group's grab: our questions
// (the hang question, the permission questions) and the engine's print dialog, which runs a
// nested loop of its own until it is answered. So a page that keeps one of them up (a print
// loop, a flood of permission requests, a hung renderer) would keep its window open until the
// user answered. Close requests are therefore looked at before GTK sees them: for a window of
// ours under such a grab, every dialog on it is answered as if its own close button had been
// pressed (each question takes that as it always does; the print dialog cancels and its loop
// ends), and the window goes in the next idle turn, as after any close.
#include "casts.hpp"
#include "dispatched.hpp"
#include "native_window.hpp"
#include "web_view.hpp"

namespace shell::gtk {
namespace {

// The window of ours (holding a web view) the event is for, when a grab of another window
// would make GTK drop it.
GtkWindow* blocked_window_of(GdkEvent* event) {
  gpointer owner = nullptr;
  if (event->any.window == nullptr) return nullptr;
  gdk_window_get_user_data(event->any.window, &owner);
  if (owner == nullptr || !GTK_IS_WINDOW(owner)) return nullptr;
  auto* window = static_cast<GtkWindow*>(owner);
  GtkWidget* child = gtk_bin_get_child(cast<GtkBin>(window));
  if (child == nullptr || !WEBKIT_IS_WEB_VIEW(child) || view_record(cast<WebKitWebView>(child)) == nullptr)
    return nullptr;
  GtkWidget* grab = gtk_window_group_get_current_grab(gtk_window_get_group(window));
  if (grab == nullptr || gtk_widget_get_toplevel(grab) == cast<GtkWidget>(window)) return nullptr;
  return window;
}

gboolean close_over_dialogs(GtkWindow* window) {
  GList* toplevels = gtk_window_list_toplevels();
  for (GList* item = toplevels; item != nullptr; item = item->next) g_object_ref(item->data);
  for (GList* item = toplevels; item != nullptr; item = item->next) {
    auto* other = static_cast<GtkWindow*>(item->data);
    if (other != window && GTK_IS_DIALOG(other) && gtk_window_get_transient_for(other) == window &&
        gtk_widget_get_visible(cast<GtkWidget>(other)) != FALSE)
      gtk_dialog_response(cast<GtkDialog>(other), GTK_RESPONSE_DELETE_EVENT);
  }
  g_list_free_full(toplevels, g_object_unref);
  // Once out of the dialogs' loops: a question shown in answer to the ones above, or anything
  // else still holding a grab, goes with the window.
  close_window_of(cast<WebKitWebView>(gtk_bin_get_child(cast<GtkBin>(window))));
  return TRUE;
}

void on_event(GdkEvent* event, gpointer) {
  if (event->type == GDK_DELETE) {
    if (GtkWindow* window = blocked_window_of(event); window != nullptr) {
      if (dispatched<&close_over_dialogs>()(window) != FALSE) return;
    }
  }
  gtk_main_do_event(event);
}

}  // namespace

void keep_close_requests_working() {
  gdk_event_handler_set(&on_event, nullptr, nullptr);
}

}  // namespace shell::gtk
