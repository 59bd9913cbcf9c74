// The find bar: a small bar of the client's own over the top right of the page (a popover on
// the web view, so the page keeps its size), searching with the engine's find controller.
// Typing searches; Enter and F3 or Ctrl+G go to the next match, Shift with them to the
// previous one; Esc closes the bar, clears the highlight and gives the page its focus back.
// The bar shows how many matches the page holds.
#include "find_bar.hpp"

#include <string>

#include "browser_keys.hpp"
#include "casts.hpp"
#include "dispatched.hpp"

namespace shell::gtk {
namespace {

constexpr const char* kFindBarKey = "quillory-find-bar";
// As many matches as the bar counts; more reads "1000+ matches".
constexpr guint kMaxCounted = 1000;
constexpr auto kFindOptions =
    static_cast<WebKitFindOptions>(WEBKIT_FIND_OPTIONS_CASE_INSENSITIVE | WEBKIT_FIND_OPTIONS_WRAP_AROUND);

struct FindBar {
  FindBar(WebKitWebView* v, WebKitFindController* f) : view(v), finder(f) {}
  FindBar(const FindBar&) = delete;
  FindBar& operator=(const FindBar&) = delete;
  ~FindBar() {
    g_signal_handlers_disconnect_by_data(finder, this);
    g_object_unref(finder);
    if (popover != nullptr) {
      g_object_remove_weak_pointer(G_OBJECT(popover), reinterpret_cast<gpointer*>(&popover));
      gtk_widget_destroy(popover);
    }
  }

  WebKitWebView* view;           // the bar is the view's data and goes with it
  WebKitFindController* finder;  // our reference: the view lets go of its own while it goes
  GtkWidget* popover = nullptr;  // weak: the window may destroy it first
  GtkWidget* entry = nullptr;
  GtkWidget* count = nullptr;
};

FindBar* find_bar_of(WebKitWebView* view) {
  return static_cast<FindBar*>(g_object_get_data(cast<GObject>(view), kFindBarKey));
}

void show_count(FindBar& bar, const std::string& text) {
  gtk_label_set_text(cast<GtkLabel>(bar.count), text.c_str());
  // The bar's text for whoever reads the program's debug messages (G_MESSAGES_DEBUG).
  g_log("Quillory", G_LOG_LEVEL_DEBUG, "find bar: %s", text.c_str());
}

std::string matches_text(guint matches) {
  if (matches == 0) return "No matches";
  if (matches > kMaxCounted) return std::to_string(kMaxCounted) + "+ matches";
  return std::to_string(matches) + (matches == 1 ? " match" : " matches");
}

void search(FindBar& bar) {
  WebKitFindController* finder = bar.finder;
  const char* text = gtk_entry_get_text(cast<GtkEntry>(bar.entry));
  if (text == nullptr || *text == '\0') {
    webkit_find_controller_search_finish(finder);
    show_count(bar, "");
    return;
  }
  webkit_find_controller_search(finder, text, kFindOptions, kMaxCounted);
  webkit_find_controller_count_matches(finder, text, kFindOptions, kMaxCounted + 1);
}

void step(FindBar& bar, bool forward) {
  const char* text = gtk_entry_get_text(cast<GtkEntry>(bar.entry));
  if (text == nullptr || *text == '\0') return;
  WebKitFindController* finder = bar.finder;
  // The controller steps only through a search it holds; after Esc it holds none.
  const char* held = webkit_find_controller_get_search_text(finder);
  if (held == nullptr || std::string(held) != text) {
    search(bar);
    return;
  }
  if (forward) {
    webkit_find_controller_search_next(finder);
  } else {
    webkit_find_controller_search_previous(finder);
  }
}

void close_bar(FindBar& bar) {
  webkit_find_controller_search_finish(bar.finder);
  if (bar.popover != nullptr) gtk_widget_hide(bar.popover);
  gtk_widget_grab_focus(cast<GtkWidget>(bar.view));
}

gboolean on_entry_key(GtkWidget*, GdkEventKey* event, gpointer data) {
  auto& bar = *static_cast<FindBar*>(data);
  const bool shift = (event->state & GDK_SHIFT_MASK) != 0;
  switch (event->keyval) {
    case GDK_KEY_Return:
    case GDK_KEY_KP_Enter:
    case GDK_KEY_ISO_Enter:
      step(bar, !shift);
      return TRUE;
    case GDK_KEY_Escape:
      close_bar(bar);
      return TRUE;
    default:
      break;
  }
  const guint latin = gdk_keyval_to_lower(event->keyval);
  switch (browser_key(event->keyval, latin, static_cast<GdkModifierType>(event->state))) {
    case BrowserKey::kFindNext:
      step(bar, true);
      return TRUE;
    case BrowserKey::kFindPrevious:
      step(bar, false);
      return TRUE;
    case BrowserKey::kFind:
      gtk_editable_select_region(cast<GtkEditable>(bar.entry), 0, -1);
      return TRUE;
    default:
      return FALSE;  // typing, and the entry's own editing keys
  }
}

void on_search_changed(GtkSearchEntry*, gpointer data) {
  search(*static_cast<FindBar*>(data));
}

void on_counted(WebKitFindController*, guint matches, gpointer data) {
  show_count(*static_cast<FindBar*>(data), matches_text(matches));
}

void on_failed(WebKitFindController*, gpointer data) {
  show_count(*static_cast<FindBar*>(data), matches_text(0));
}

FindBar& make_find_bar(WebKitWebView* view) {
  auto* bar =
      new FindBar(view, cast<WebKitFindController>(g_object_ref(webkit_web_view_get_find_controller(view))));
  bar->popover = gtk_popover_new(cast<GtkWidget>(view));
  g_object_add_weak_pointer(G_OBJECT(bar->popover), reinterpret_cast<gpointer*>(&bar->popover));
  gtk_popover_set_modal(cast<GtkPopover>(bar->popover), FALSE);
  gtk_popover_set_position(cast<GtkPopover>(bar->popover), GTK_POS_BOTTOM);
  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 8);
  gtk_container_set_border_width(cast<GtkContainer>(box), 4);
  bar->entry = gtk_search_entry_new();
  gtk_entry_set_width_chars(cast<GtkEntry>(bar->entry), 24);
  gtk_entry_set_placeholder_text(cast<GtkEntry>(bar->entry), "Find in page");
  bar->count = gtk_label_new("");
  gtk_label_set_width_chars(cast<GtkLabel>(bar->count), 12);
  gtk_box_pack_start(cast<GtkBox>(box), bar->entry, TRUE, TRUE, 0);
  gtk_box_pack_start(cast<GtkBox>(box), bar->count, FALSE, FALSE, 0);
  gtk_container_add(cast<GtkContainer>(bar->popover), box);
  gtk_widget_show_all(box);

  // Not the application's, but they make text: running out of memory there ends the
  // program as it does in any event, not through the toolkit's frames.
  g_signal_connect(bar->entry, "search-changed", callback(dispatched<&on_search_changed>()), bar);
  g_signal_connect(bar->entry, "key-press-event", callback(dispatched<&on_entry_key>()), bar);
  g_signal_connect(bar->finder, "counted-matches", callback(dispatched<&on_counted>()), bar);
  g_signal_connect(bar->finder, "failed-to-find-text", callback(dispatched<&on_failed>()), bar);
  g_object_set_data_full(cast<GObject>(view), kFindBarKey, bar,
                         [](gpointer data) { delete static_cast<FindBar*>(data); });
  return *bar;
}

}  // namespace

void open_find_bar(WebKitWebView* view) {
  FindBar* existing = find_bar_of(view);
  if (existing != nullptr && existing->popover == nullptr) {
    g_object_set_data(cast<GObject>(view), kFindBarKey, nullptr);  // its popover went: a new bar
    existing = nullptr;
  }
  FindBar& bar = existing != nullptr ? *existing : make_find_bar(view);
  // Under the top edge, towards the right, where browsers put it.
  const int width = gtk_widget_get_allocated_width(cast<GtkWidget>(view));
  const GdkRectangle at{width > 200 ? width - 160 : width / 2, 0, 1, 1};
  gtk_popover_set_pointing_to(cast<GtkPopover>(bar.popover), &at);
  gtk_widget_show(bar.popover);
  gtk_widget_grab_focus(bar.entry);
  gtk_editable_select_region(cast<GtkEditable>(bar.entry), 0, -1);
  // Reopened on a search the page still holds: count again, the page may have changed.
  search(bar);
}

void find_again(WebKitWebView* view, bool forward) {
  FindBar* bar = find_bar_of(view);
  if (bar == nullptr || bar->popover == nullptr || gtk_widget_get_visible(bar->popover) == FALSE ||
      *gtk_entry_get_text(cast<GtkEntry>(bar->entry)) == '\0') {
    open_find_bar(view);  // nothing to find yet: ask what
    return;
  }
  step(*bar, forward);
}

}  // namespace shell::gtk
