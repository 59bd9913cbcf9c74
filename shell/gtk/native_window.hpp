// The top-level window of each web view: made and shown, its icons, its requests for the
// user's attention, and the window manager's close.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <optional>

#include "shell/context.hpp"
#include "shell/window_settings.hpp"

namespace shell::gtk {

// window.cpp: a top-level window configured from the entry (not shown yet).
GtkWidget* new_native_window(const WindowSettings& settings, const std::optional<Image>& icon,
                             GtkWidget* parent);
void show_native_window(GtkWidget* window, const WindowSettings& settings);
// The window alone on screen at once (when it is to be visible), before its content exists.
void show_native_window_now(GtkWidget* window, const WindowSettings& settings);

// window_icons.cpp: once the window is on screen, its icon at every size of the icon group.
void offer_icon_sizes_once_shown(GtkWidget* window);

// attention.cpp: the window asks for the user's attention (urgency hint) while it is not
// the active one, and stops once it is.
void request_attention(WebKitWebView* view);
void clear_attention_when_active(GtkWidget* window);

// close_request.cpp: from now on a window manager's close of one of our windows closes it,
// whatever dialog is up on it.
void keep_close_requests_working();

}  // namespace shell::gtk
