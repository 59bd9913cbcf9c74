// GtkBackend: the GLib main loop as the application's event loop, and the windows it makes
// (each with its web view under the core's navigation gate) and forgets.
#include "backend.hpp"

#include <vector>

namespace shell {
namespace detail {

Result<std::unique_ptr<Backend>> make_backend(AppState& state) {
  if (gtk_init_check(nullptr, nullptr) == FALSE) {
    return base::unexpected(PlatformError{PlatformError::Kind::kInit,
                                          "GTK cannot be initialised (no usable display connection)"});
  }
  return std::unique_ptr<Backend>(std::make_unique<gtk::GtkBackend>(state));
}

}  // namespace detail

namespace gtk {

GtkBackend::~GtkBackend() {
  clean_up();
  if (loop_ != nullptr) g_main_loop_unref(loop_);
}

int GtkBackend::run_loop() {
  loop_ = g_main_loop_new(nullptr, FALSE);
  // The ready report outranks every other source, so the set-up hook runs before any
  // other event reaches the application.
  g_idle_add_full(
      G_PRIORITY_HIGH,
      [](gpointer data) -> gboolean {
        auto& self = *static_cast<GtkBackend*>(data);
        self.state().dispatch([&] { self.state().on_ready(); });
        return G_SOURCE_REMOVE;
      },
      this, nullptr);
  g_main_loop_run(loop_);
  return exit_code_;
}

void GtkBackend::quit(int exit_code) {
  exit_code_ = exit_code;
  if (loop_ != nullptr) g_main_loop_quit(loop_);
}

bool GtkBackend::has_window(std::string_view label) const {
  return windows_.find(label) != windows_.end();
}

void GtkBackend::forget_window(const std::string& label) noexcept {
  if (windows_.erase(label) > 0) state_.on_window_destroyed();
}

void GtkBackend::clean_up() noexcept {
  std::vector<GtkWidget*> open;
  for (const auto& [label, window] : windows_) open.push_back(window);
  for (GtkWidget* window : open) gtk_widget_destroy(window);
  windows_.clear();
  for (const auto& [folder, context] : web_contexts_) g_object_unref(context);
  web_contexts_.clear();
}

Result<void> GtkBackend::create_window(const WindowSettings& settings, NavigationHandler handler) {
  auto address = start_address(settings, state_.context.config);
  if (!address) return base::unexpected(std::move(address).error());

  WebKitWebContext* context = nullptr;
  if (settings.incognito) {
    context = new_private_web_context(settings);
    prepare_web_context(context);
  } else {
    auto shared = web_context_for(settings);
    if (!shared) return base::unexpected(std::move(shared).error());
    context = g_object_ref(*shared);
  }

  GtkWidget* parent = nullptr;
  if (settings.parent) parent = windows_.at(*settings.parent);
  GtkWidget* window = new_native_window(settings, state_.context.default_window_icon, parent);
  GtkWidget* view = new_web_view(*this, context, settings, std::move(handler));
  g_object_unref(context);  // the view holds its own reference
  gtk_container_add(cast<GtkContainer>(window), view);

  struct Record {
    GtkBackend* backend;
    std::string label;
  };
  g_signal_connect_data(
      window, "destroy", callback(+[](GtkWidget*, gpointer data) {
        auto& record = *static_cast<Record*>(data);
        record.backend->state().dispatch([&] { record.backend->forget_window(record.label); });
      }),
      new Record{this, settings.label}, [](gpointer data, GClosure*) { delete static_cast<Record*>(data); },
      GConnectFlags{});
  windows_.emplace(settings.label, window);
  state_.on_window_created();

  watch_web_process(cast<WebKitWebView>(view), *address);
  // The handler is in place before the first load, so the start address is put to it too.
  webkit_web_view_load_uri(cast<WebKitWebView>(view), address->c_str());
  show_native_window(window, settings);
  return {};
}

void GtkBackend::prepare_web_context(WebKitWebContext* context) {
  install_bridge_scheme(*this, context);
  accept_downloads(*this, context);
  enable_spell_checking(context);
}

Result<WebKitWebContext*> GtkBackend::web_context_for(const WindowSettings& settings) {
  auto folder = web_view_data_folder(state_.context.config.identifier, settings);
  if (!folder) return base::unexpected(std::move(folder).error());
  if (auto it = web_contexts_.find(*folder); it != web_contexts_.end()) return it->second;
  auto context = new_web_context(*folder, settings);
  if (!context) return base::unexpected(std::move(context).error());
  prepare_web_context(*context);
  web_contexts_.emplace(*folder, *context);
  return *context;
}

}  // namespace gtk
}  // namespace shell
