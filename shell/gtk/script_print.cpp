// window.print(): the engine asks with the view's "print" signal (the print key's dialog in
// browser_keys.cpp is opened directly and never comes here). The core's throttle decides
// whether the page's dialog opens; one it refuses is swallowed, as if cancelled at once. The
// dialog is run here rather than by the engine after the signal, so that the throttle knows when
// it closed. Clicks and key presses on the view count as the user's action for the next print.
#include "shell/backend/script_print.hpp"

#include <chrono>

#include "casts.hpp"
#include "dispatched.hpp"
#include "page_print.hpp"

namespace shell::gtk {
namespace {

constexpr const char* kThrottleKey = "quillory-script-print";

ScriptPrintThrottle* throttle_of(WebKitWebView* view) {
  return static_cast<ScriptPrintThrottle*>(g_object_get_data(cast<GObject>(view), kThrottleKey));
}

gboolean on_print(WebKitWebView* view, WebKitPrintOperation* operation, gpointer) {
  ScriptPrintThrottle* throttle = throttle_of(view);
  GtkWidget* window = gtk_widget_get_toplevel(cast<GtkWidget>(view));
  if (throttle == nullptr || window == nullptr || gtk_widget_is_toplevel(window) == FALSE) return TRUE;
  if (!throttle->script_asks()) return TRUE;
  // Modal on the window; the engine's script waits here until the dialog closes.
  (void)webkit_print_operation_run_dialog(operation, cast<GtkWindow>(window));
  if ((throttle = throttle_of(view)) != nullptr) throttle->dialog_closed();
  return TRUE;
}

// The print could not be decided (the loop is ending, or the handling failed): nothing opens.
gboolean refuse_print(WebKitWebView*, WebKitPrintOperation*, gpointer) {
  return TRUE;
}

gboolean on_user_input(GtkWidget* widget, GdkEvent*, gpointer) {
  if (ScriptPrintThrottle* throttle = throttle_of(cast<WebKitWebView>(widget))) throttle->user_acted();
  return FALSE;  // the event goes on to the page
}

}  // namespace

void throttle_script_prints(WebKitWebView* view) {
  g_object_set_data_full(cast<GObject>(view), kThrottleKey,
                         new ScriptPrintThrottle(std::chrono::steady_clock::now),
                         [](gpointer data) { delete static_cast<ScriptPrintThrottle*>(data); });
  g_signal_connect(view, "print", callback(dispatched<&on_print, &refuse_print>()), nullptr);
  g_signal_connect(view, "button-press-event", callback(dispatched<&on_user_input>()), nullptr);
  g_signal_connect(view, "key-press-event", callback(dispatched<&on_user_input>()), nullptr);
}

}  // namespace shell::gtk
