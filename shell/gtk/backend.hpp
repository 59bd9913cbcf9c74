// The Linux backend: GTK 3 windows, each holding a WebKitGTK web view, and the GLib main loop.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "permission_store.hpp"
#include "shell/backend/backend_base.hpp"
#include "shell/window.hpp"

namespace shell::gtk {

// backend.cpp: the loop, and the windows it makes (each with its web view under its policy).
class GtkBackend final : public detail::Backend {
 public:
  explicit GtkBackend(detail::AppState& state);
  ~GtkBackend() override;
  GtkBackend(const GtkBackend&) = delete;
  GtkBackend& operator=(const GtkBackend&) = delete;

  void forget_window(const std::string& label) noexcept;

 private:
  // A GLib main loop whose first source is the ready report.
  int run_loop_impl() override;
  void quit_impl(int exit_code) override;
  // The GTK window goes on screen before its web view exists.
  Result<void> create_window_impl(const WindowSettings& settings, NavigationPolicy policy) override;
  bool has_window_impl(std::string_view label) const override;
  void clean_up_impl() noexcept override;

  // The context for a data folder, made on first use.
  Result<WebKitWebContext*> web_context_for(const std::string& folder, const WindowSettings& settings);
  // Once per context: the bridge's scheme, the download handling and the permission answers
  // (kept in `data_folder`, or for the run only when it is empty).
  void prepare_web_context(WebKitWebContext* context, const std::string& data_folder);

  void finish_start_after_first_load(WebKitWebView* view);
  static void on_first_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data);
  static gboolean on_register_idle(gpointer data);
  static gboolean on_register_idle_skipped(gpointer data);
  void register_application_later();
  void register_application();

  GtkApplication* application_ = nullptr;
  guint register_source_ = 0;
  GMainLoop* loop_ = nullptr;
  int exit_code_ = 0;
  // One web context per data folder, shared by the windows that use it.
  std::map<std::string, WebKitWebContext*, std::less<>> web_contexts_;
  std::vector<std::unique_ptr<PermissionStore>> permission_stores_;  // outlive the contexts
  std::map<std::string, GtkWidget*, std::less<>> windows_;
};

}  // namespace shell::gtk
