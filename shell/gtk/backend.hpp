// The Linux backend: GTK 3 windows, each holding a WebKitGTK web view.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <map>
#include <string>
#include <string_view>

#include "shell/backend/app_state.hpp"
#include "shell/backend/bridge_transport.hpp"
#include "shell/backend/navigation.hpp"
#include "shell/backend/web_permissions.hpp"
#include "shell/backend/web_view_settings.hpp"

namespace shell::gtk {

// GLib's instance casts are C casts; these keep the conversions in one place.
template <class To, class From>
To* cast(From* object) noexcept {
  return reinterpret_cast<To*>(object);
}

template <class F>
GCallback callback(F* function) noexcept {
  return reinterpret_cast<GCallback>(function);
}

class GtkBackend final : public detail::Backend {
 public:
  explicit GtkBackend(detail::AppState& state) : state_(state) {}
  ~GtkBackend() override;

  int run_loop() override;
  void quit(int exit_code) override;
  Result<void> create_window(const WindowSettings& settings, NavigationHandler handler) override;
  bool has_window(std::string_view label) const override;
  void clean_up() noexcept override;

  detail::AppState& state() noexcept { return state_; }
  void forget_window(const std::string& label) noexcept;

  // The user's answers to the pages' permission requests, for this run only.
  WebPermissionAnswers permission_answers;

 private:
  Result<WebKitWebContext*> web_context_for(const WindowSettings& settings);
  // Once per context: the bridge's scheme and the download handling.
  void prepare_web_context(WebKitWebContext* context);

  detail::AppState& state_;
  GMainLoop* loop_ = nullptr;
  int exit_code_ = 0;
  // One web context per data folder, shared by the windows that use it.
  std::map<std::string, WebKitWebContext*, std::less<>> web_contexts_;
  std::map<std::string, GtkWidget*, std::less<>> windows_;
};

// window.cpp: a top-level window configured from the entry (not shown yet).
GtkWidget* new_native_window(const WindowSettings& settings, const std::optional<Image>& icon,
                             GtkWidget* parent);
void show_native_window(GtkWidget* window, const WindowSettings& settings);

// web_context.cpp: the folder that keeps a web view's data, and the context using it.
Result<std::string> web_view_data_folder(std::string_view identifier, const WindowSettings& settings);
Result<WebKitWebContext*> new_web_context(const std::string& data_folder, const WindowSettings& settings);
WebKitWebContext* new_private_web_context(const WindowSettings& settings);

// What a web view carries for the signals of its own and of its context: its window and
// the gate that decides which documents (and so which origins) it may show.
struct ViewRecord {
  GtkBackend* backend;
  std::string label;
  NavigationGate gate;
  // The last navigation the gate let through: a failed load of it was a form's when POST.
  std::string last_navigation_address = {};
  std::string last_navigation_method = {};
};
// The record attached to a web view built by new_web_view, or null.
ViewRecord* view_record(WebKitWebView* view) noexcept;

// bridge.cpp: the bridge's address scheme on a web context, and per view its scripts and
// message handlers. The scheme is registered once per context.
void install_bridge_scheme(GtkBackend& backend, WebKitWebContext* context);
WebKitUserContentManager* new_page_content(GtkBackend& backend);
void connect_page_messages(WebKitUserContentManager* content, WebKitWebView* view);

// downloads.cpp: every download goes ahead, silently, into the default download folder.
void accept_downloads(GtkBackend& backend, WebKitWebContext* context);

// permission_prompt.cpp: the page's permission requests are put to the user in a dialog on
// the view's window; a click on one of its notifications raises the window.
void attach_permission_prompt(GtkBackend& backend, WebKitWebView* view);

// spelling.cpp: editable fields are spell-checked in the user's languages.
void enable_spell_checking(WebKitWebContext* context);

// Destroys the view's window from an idle callback: the page asked to close it.
void close_window_of(WebKitWebView* view);

// web_view.cpp: a web view that puts its navigations to the handler.
GtkWidget* new_web_view(GtkBackend& backend, WebKitWebContext* context, const WindowSettings& settings,
                        NavigationHandler handler);

// recovery.cpp: after a crashed web process the view loads its page (or the start address)
// again, within the core's limits; for a hung one the user is asked first.
void watch_web_process(WebKitWebView* view, const std::string& start_address);

// failed_loads.cpp: a top-level load the network failed shows a page of ours and is tried
// again by itself. retry_failed_load is the reload keys' way: true when a failed load was
// shown (and is now tried again, unless an attempt is already loading).
void watch_failed_loads(WebKitWebView* view);
bool retry_failed_load(WebKitWebView* view);

}  // namespace shell::gtk
