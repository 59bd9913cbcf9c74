// A GTK top-level window honouring a WindowSettings entry. Settings that only mean something
// on other systems (shadow, title-bar styles, content protection ...) have no effect here.
#include <cmath>

#include "casts.hpp"
#include "native_window.hpp"

namespace shell::gtk {
namespace {

int logical(double value) {
  return static_cast<int>(std::lround(value));
}

void apply_size_limits(GtkWindow* window, const WindowSettings& s) {
  GdkGeometry geometry{};
  int hints = 0;
  if (s.minWidth || s.minHeight) {
    geometry.min_width = logical(s.minWidth.value_or(0));
    geometry.min_height = logical(s.minHeight.value_or(0));
    hints |= GDK_HINT_MIN_SIZE;
  }
  if (s.maxWidth || s.maxHeight) {
    geometry.max_width = s.maxWidth ? logical(*s.maxWidth) : G_MAXINT;
    geometry.max_height = s.maxHeight ? logical(*s.maxHeight) : G_MAXINT;
    hints |= GDK_HINT_MAX_SIZE;
  }
  if (hints != 0)
    gtk_window_set_geometry_hints(window, nullptr, &geometry, static_cast<GdkWindowHints>(hints));
}

void apply_icon(GtkWindow* window, const std::optional<Image>& icon) {
  if (!icon || icon->rgba.size() != std::size_t{icon->width} * icon->height * 4) return;
  // The pixels are the program's constant data: the picture refers to them, never copies.
  GBytes* bytes = g_bytes_new_static(icon->rgba.data(), icon->rgba.size());
  GdkPixbuf* pixbuf =
      gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(icon->width),
                                static_cast<int>(icon->height), static_cast<int>(icon->width * 4));
  g_bytes_unref(bytes);
  gtk_window_set_icon(window, pixbuf);
  g_object_unref(pixbuf);
  offer_icon_sizes_once_shown(cast<GtkWidget>(window));
}

}  // namespace

GtkWidget* new_native_window(const WindowSettings& s, const std::optional<Image>& icon, GtkWidget* parent) {
  GtkWidget* widget = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  GtkWindow* window = cast<GtkWindow>(widget);
  gtk_window_set_title(window, s.title.c_str());
  gtk_window_set_default_size(window, logical(s.width), logical(s.height));
  apply_size_limits(window, s);
  gtk_window_set_resizable(window, s.resizable ? TRUE : FALSE);
  gtk_window_set_decorated(window, s.decorations ? TRUE : FALSE);
  gtk_window_set_deletable(window, s.closable ? TRUE : FALSE);
  gtk_window_set_accept_focus(window, s.focusable ? TRUE : FALSE);
  gtk_window_set_focus_on_map(window, (s.focus && s.focusable) ? TRUE : FALSE);
  gtk_window_set_skip_taskbar_hint(window, s.skipTaskbar ? TRUE : FALSE);
  gtk_window_set_keep_above(window, s.alwaysOnTop ? TRUE : FALSE);
  gtk_window_set_keep_below(window, s.alwaysOnBottom ? TRUE : FALSE);
  if (s.center) {
    gtk_window_set_position(window, GTK_WIN_POS_CENTER);
  } else if (s.x && s.y) {
    gtk_window_move(window, logical(*s.x), logical(*s.y));
  }
  if (s.visibleOnAllWorkspaces) gtk_window_stick(window);
  if (s.maximized) gtk_window_maximize(window);
  if (s.fullscreen) gtk_window_fullscreen(window);
  if (parent != nullptr) gtk_window_set_transient_for(window, cast<GtkWindow>(parent));
  if (s.transparent) {
    GdkScreen* screen = gtk_widget_get_screen(widget);
    if (GdkVisual* visual = gdk_screen_get_rgba_visual(screen)) gtk_widget_set_visual(widget, visual);
    gtk_widget_set_app_paintable(widget, TRUE);
  }
  apply_icon(window, icon);
  return widget;
}

void show_native_window_now(GtkWidget* window, const WindowSettings& s) {
  if (!s.visible) return;
  gtk_widget_show(window);
  // Sent now, not when the loop next runs: the caller goes on with slow work first.
  gdk_display_flush(gtk_widget_get_display(window));
}

void show_native_window(GtkWidget* window, const WindowSettings& s) {
  if (s.visible) {
    gtk_widget_show_all(window);
  } else {
    gtk_widget_realize(window);
  }
}

}  // namespace shell::gtk
