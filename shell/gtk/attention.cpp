// A notification that arrives while the window is in the background marks the window as
// wanting attention (the urgency hint: the desktop flashes or badges it), as chat clients do;
// the mark goes once the window is active again.
#include "casts.hpp"
#include "native_window.hpp"

namespace shell::gtk {

void request_attention(WebKitWebView* view) {
  GtkWidget* window = gtk_widget_get_toplevel(cast<GtkWidget>(view));
  if (window == nullptr || gtk_widget_is_toplevel(window) == FALSE) return;
  if (gtk_window_is_active(cast<GtkWindow>(window)) != FALSE) return;
  gtk_window_set_urgency_hint(cast<GtkWindow>(window), TRUE);
}

void clear_attention_when_active(GtkWidget* window) {
  g_signal_connect(window, "notify::is-active", callback(+[](GtkWindow* w, GParamSpec*, gpointer) {
                     if (gtk_window_is_active(w) != FALSE) gtk_window_set_urgency_hint(w, FALSE);
                   }),
                   nullptr);
}

}  // namespace shell::gtk
