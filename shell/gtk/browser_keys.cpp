// The browser's own keys, as the Windows runtime has them: reload (F5, Ctrl+R), reload past
// the cache (Ctrl+Shift+R, Shift+F5, Ctrl+F5), find (Ctrl+F, F3, Ctrl+G), print (Ctrl+P), and
// back and forward (Alt+Left/Right, the Back/Forward keys and the mouse's side buttons).
//
// The page comes first: these keys are handled after the engine, which offers a key press
// to the page and passes it on only when the page did not cancel it (preventDefault on
// keydown), so a page that uses F5 itself keeps it. The history keys are the exception: the
// engine takes Alt with an arrow as its own (caret and scroll movement) whatever the page
// does, so they are handled before the page sees them. So are the reload keys while the
// client's own page for a failed load is shown: no page of the service is there to see them. Zoom and the
// inspector keys are not among them: both stay off.
#include "browser_keys.hpp"

#include "casts.hpp"
#include "dispatched.hpp"
#include "find_bar.hpp"
#include "reload.hpp"
#include "web_view.hpp"

namespace shell::gtk {
namespace {

constexpr unsigned kMouseBack = 8;
constexpr unsigned kMouseForward = 9;

// The letter a key stands for on the first (Latin) layout group, so that Ctrl+R is Ctrl+R
// under a Cyrillic or Greek layout too, as in browsers.
guint latin_keyval(const GdkEventKey* event) {
  guint keyval = gdk_keyval_to_lower(event->keyval);
  if (keyval < 0x100) return keyval;
  GdkKeymap* keymap = gdk_keymap_get_for_display(gdk_window_get_display(event->window));
  guint first_group = 0;
  if (keymap != nullptr &&
      gdk_keymap_translate_keyboard_state(keymap, event->hardware_keycode, static_cast<GdkModifierType>(0), 0,
                                          &first_group, nullptr, nullptr, nullptr) != FALSE &&
      first_group < 0x100) {
    return gdk_keyval_to_lower(first_group);
  }
  return keyval;
}

void go(WebKitWebView* view, bool back) {
  // A history step is a navigation like any other: decide-policy puts it to the policy.
  if (back) {
    if (webkit_web_view_can_go_back(view) != FALSE) webkit_web_view_go_back(view);
  } else {
    if (webkit_web_view_can_go_forward(view) != FALSE) webkit_web_view_go_forward(view);
  }
}

void print_page(WebKitWebView* view) {
  GtkWidget* window = gtk_widget_get_toplevel(cast<GtkWidget>(view));
  if (window == nullptr || gtk_widget_is_toplevel(window) == FALSE) return;
  WebKitPrintOperation* operation = webkit_print_operation_new(view);
  // The GTK print dialog, modal on the window; cancelling it prints nothing.
  (void)webkit_print_operation_run_dialog(operation, cast<GtkWindow>(window));
  g_object_unref(operation);
}

// The keys acted on before the page sees them, whatever the view shows: back and forward,
// whose Alt with an arrow the engine would otherwise take as its own.
bool acted_on_before_page(BrowserKey key) {
  return key == BrowserKey::kBack || key == BrowserKey::kForward;
}

// Acts on the key when it is one of those acted on at this point: before the page sees it
// (`before_page`), or once the page has left it uncancelled.
gboolean handle_key(GtkWidget* widget, GdkEventKey* event, bool before_page) {
  auto* view = cast<WebKitWebView>(widget);
  const ViewRecord* record = view_record(view);
  if (record == nullptr) return FALSE;
  const BrowserKey key =
      browser_key(event->keyval, latin_keyval(event), static_cast<GdkModifierType>(event->state));
  if (key == BrowserKey::kNone || acted_on_before_page(key) != before_page) return FALSE;
  switch (key) {
    case BrowserKey::kReload:
      reload_page(view, false);
      break;
    case BrowserKey::kReloadBypassingCache:
      reload_page(view, true);
      break;
    case BrowserKey::kFind:
      open_find_bar(view);
      break;
    case BrowserKey::kFindNext:
      find_again(view, true);
      break;
    case BrowserKey::kFindPrevious:
      find_again(view, false);
      break;
    case BrowserKey::kPrint:
      print_page(view);
      break;
    case BrowserKey::kBack:
      go(view, true);
      break;
    case BrowserKey::kForward:
      go(view, false);
      break;
    case BrowserKey::kNone:
      break;
  }
  return TRUE;
}

// Before the engine: the keys acted on before the page; and the reload keys while the page
// for a failed load is shown, which has no script to give them to (reload.cpp makes that
// reload an attempt at the address, at once).
gboolean on_key_press_first(GtkWidget* widget, GdkEventKey* event, gpointer) {
  const BrowserKey key =
      browser_key(event->keyval, latin_keyval(event), static_cast<GdkModifierType>(event->state));
  if (key == BrowserKey::kReload || key == BrowserKey::kReloadBypassingCache) {
    auto* view = cast<WebKitWebView>(widget);
    if (view_record(view) != nullptr && reload_failed_load(view)) return TRUE;
  }
  return handle_key(widget, event, true);
}

// After the engine: what the page left uncancelled.
gboolean on_key_press_left_by_page(GtkWidget* widget, GdkEventKey* event, gpointer) {
  return handle_key(widget, event, false);
}

gboolean on_button_press(GtkWidget* widget, GdkEventButton* event, gpointer) {
  if (event->type != GDK_BUTTON_PRESS || (event->button != kMouseBack && event->button != kMouseForward))
    return FALSE;
  auto* view = cast<WebKitWebView>(widget);
  if (view_record(view) == nullptr) return FALSE;
  go(view, event->button == kMouseBack);
  return TRUE;
}

}  // namespace

BrowserKey browser_key(guint keyval, guint latin, GdkModifierType state) {
  const auto mods = static_cast<GdkModifierType>(
      state & (GDK_CONTROL_MASK | GDK_SHIFT_MASK | GDK_MOD1_MASK | GDK_SUPER_MASK | GDK_META_MASK));
  const bool ctrl = mods == GDK_CONTROL_MASK;
  const bool ctrl_shift = mods == (GDK_CONTROL_MASK | GDK_SHIFT_MASK);
  const bool shift = mods == GDK_SHIFT_MASK;
  const bool alt = mods == GDK_MOD1_MASK;
  const bool none = mods == 0;
  switch (keyval) {
    case GDK_KEY_F5:
      if (none) return BrowserKey::kReload;
      if (shift || ctrl) return BrowserKey::kReloadBypassingCache;
      return BrowserKey::kNone;
    case GDK_KEY_F3:
      if (none) return BrowserKey::kFindNext;
      if (shift) return BrowserKey::kFindPrevious;
      return BrowserKey::kNone;
    case GDK_KEY_Left:
    case GDK_KEY_KP_Left:
      return alt ? BrowserKey::kBack : BrowserKey::kNone;
    case GDK_KEY_Right:
    case GDK_KEY_KP_Right:
      return alt ? BrowserKey::kForward : BrowserKey::kNone;
    case GDK_KEY_Back:
      return none ? BrowserKey::kBack : BrowserKey::kNone;
    case GDK_KEY_Forward:
      return none ? BrowserKey::kForward : BrowserKey::kNone;
    default:
      break;
  }
  switch (latin) {
    case GDK_KEY_r:
      if (ctrl) return BrowserKey::kReload;
      if (ctrl_shift) return BrowserKey::kReloadBypassingCache;
      return BrowserKey::kNone;
    case GDK_KEY_f:
      return ctrl ? BrowserKey::kFind : BrowserKey::kNone;
    case GDK_KEY_g:
      if (ctrl) return BrowserKey::kFindNext;
      if (ctrl_shift) return BrowserKey::kFindPrevious;
      return BrowserKey::kNone;
    case GDK_KEY_p:
      return ctrl ? BrowserKey::kPrint : BrowserKey::kNone;
    default:
      return BrowserKey::kNone;
  }
}

void attach_browser_keys(WebKitWebView* view) {
  // After the engine's own handler: it returns a key press here only once the page has
  // seen it and left it uncancelled.
  g_signal_connect_after(view, "key-press-event", callback(dispatched<&on_key_press_left_by_page>()),
                         nullptr);
  g_signal_connect(view, "key-press-event", callback(dispatched<&on_key_press_first>()), nullptr);
  g_signal_connect(view, "button-press-event", callback(dispatched<&on_button_press>()), nullptr);
}

}  // namespace shell::gtk
