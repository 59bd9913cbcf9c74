// The web view of a window, and the record it carries for the signals of its own and of its
// context.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <string>

#include "shell/window.hpp"
#include "shell/window_settings.hpp"

namespace shell::gtk {

class GtkBackend;

// What a web view carries for the signals of its own and of its context: its window and
// the navigation policy that decides which documents (and so which origins) it may show.
struct ViewRecord {
  GtkBackend* backend;
  std::string label;
  NavigationPolicy policy;
  // The last navigation the policy let through: a failed load of it was a form's when POST.
  std::string last_navigation_address = {};
  std::string last_navigation_method = {};
  // The last navigation the user's action started (a click on a download link among them),
  // kept until a download of that address takes it.
  std::string last_user_navigation_address = {};
};

// web_view.cpp: a web view that puts its navigations to the policy.
GtkWidget* new_web_view(GtkBackend& backend, WebKitWebContext* context, const WindowSettings& settings,
                        NavigationPolicy policy);
// The record attached to a web view built by new_web_view, or null.
ViewRecord* view_record(WebKitWebView* view) noexcept;

// Destroys the view's window from an idle callback: the page asked to close it.
void close_window_of(WebKitWebView* view);

}  // namespace shell::gtk
