// GtkBackend: the GLib main loop as the application's event loop, and the windows it makes
// (each with its web view under its navigation policy) and forgets.
#include "backend.hpp"

#include <atomic>
#include <cstdio>
#include <thread>
#include <vector>

#include "browser_keys.hpp"
#include "casts.hpp"
#include "dispatched.hpp"
#include "download_files.hpp"
#include "native_window.hpp"
#include "page_bridge.hpp"
#include "permission_store.hpp"
#include "program_options.hpp"
#include "shell/backend/navigation.hpp"
#include "spelling.hpp"
#include "web_context.hpp"
#include "web_process.hpp"
#include "web_view.hpp"

namespace shell {
namespace detail {

Result<std::unique_ptr<Backend>> make_backend(AppState& state, const CommandLine& command_line,
                                              const AppContext& context) {
  gtk::answer_command_line(command_line, context.config);  // --version and --help end the process here
  if (gtk_init_check(nullptr, nullptr) == FALSE) {
    return base::unexpected(PlatformError{PlatformError::Kind::kInit,
                                          "GTK cannot be initialised (no usable display connection)"});
  }
  return std::unique_ptr<Backend>(std::make_unique<gtk::GtkBackend>(state));
}

}  // namespace detail

namespace gtk {
namespace {

thread_local GtkBackend* the_loop_backend = nullptr;
// The thread the loop was started on; none before, and after the backend has gone. Read on
// any thread a callback arrives on.
std::atomic<std::thread::id> the_loop_thread{};

// The start host's address is looked up while the engine's web process starts, not once the
// first request needs it. Behind a proxy the proxy resolves names, so the local resolver is
// not asked.
void prefetch_start_host(WebKitWebContext* context, const std::string& address,
                         const WindowSettings& settings) {
  if (settings.proxyUrl) return;
  const auto start = url::parse(address);
  if (!start || start->hostname().empty()) return;
  webkit_web_context_prefetch_dns(context, start->hostname().c_str());
}

struct WindowLabel {
  GtkBackend* backend;
  std::string label;
};

void on_window_destroyed(GtkWidget*, gpointer data) {
  const auto& window = *static_cast<const WindowLabel*>(data);
  window.backend->forget_window(window.label);
}

}  // namespace

void dispatch_on_loop_backend(void (*run)(void*), void* work) noexcept {
  if (the_loop_backend != nullptr) the_loop_backend->dispatch([&] { run(work); });
}

bool off_the_loop_thread() noexcept {
  const std::thread::id loop = the_loop_thread.load(std::memory_order_acquire);
  return loop != std::thread::id() && loop != std::this_thread::get_id();
}

GtkBackend::GtkBackend(detail::AppState& state) : Backend(state) {
  the_loop_backend = this;
  // The desktop knows the program by its application identifier: it names the desktop entry,
  // and the engine's notifications carry it, so the desktop shows our name and icon and
  // applies its per-application settings. Not unique: a second copy opens its own window on
  // the same data folder, as before.
  const std::string& identifier = context().config.identifier;
  const char* id = g_application_id_is_valid(identifier.c_str()) != FALSE ? identifier.c_str() : nullptr;
  application_ = gtk_application_new(id, G_APPLICATION_NON_UNIQUE);
  g_application_set_default(cast<GApplication>(application_));
  g_set_application_name(context().config.product_name.c_str());
  keep_close_requests_working();
}

GtkBackend::~GtkBackend() {
  clean_up();
  if (loop_ != nullptr) g_main_loop_unref(loop_);
  if (register_source_ != 0) g_source_remove(register_source_);
  if (g_application_get_default() == cast<GApplication>(application_)) g_application_set_default(nullptr);
  g_object_unref(application_);
  if (the_loop_backend == this) {
    the_loop_backend = nullptr;
    the_loop_thread.store(std::thread::id(), std::memory_order_release);
  }
}

void GtkBackend::finish_start_after_first_load(WebKitWebView* view) {
  // Work that holds this loop for milliseconds waits until the view's first load has ended,
  // failed or not: during that load the loop brokers the start of the engine's processes.
  // Registering with the desktop talks to the session bus and waits for its answers, and naming
  // the spelling languages loads their dictionaries (about ten milliseconds each, measured);
  // nothing needs either before a page is there.
  g_signal_connect(view, "load-changed", callback(dispatched<&GtkBackend::on_first_load_changed>()), this);
}

void GtkBackend::on_first_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
  if (event != WEBKIT_LOAD_FINISHED) return;
  auto& self = *static_cast<GtkBackend*>(data);
  g_signal_handlers_disconnect_by_func(
      view, reinterpret_cast<gpointer>(dispatched<&GtkBackend::on_first_load_changed>()), data);
  self.register_application_later();
  enable_spell_checking_soon(webkit_web_view_get_context(view));
}

gboolean GtkBackend::on_register_idle(gpointer data) {
  auto& self = *static_cast<GtkBackend*>(data);
  self.register_source_ = 0;
  self.register_application();
  return G_SOURCE_REMOVE;
}

gboolean GtkBackend::on_register_idle_skipped(gpointer data) {
  static_cast<GtkBackend*>(data)->register_source_ = 0;
  return G_SOURCE_REMOVE;
}

void GtkBackend::register_application_later() {
  if (register_source_ != 0 || g_application_get_is_registered(cast<GApplication>(application_)) != FALSE)
    return;
  // Even then it waits until the loop has nothing more urgent to do.
  register_source_ = g_idle_add_full(
      G_PRIORITY_LOW, dispatched<&on_register_idle, &on_register_idle_skipped>(), this, nullptr);
}

void GtkBackend::register_application() {
  GError* error = nullptr;
  if (g_application_register(cast<GApplication>(application_), nullptr, &error) == FALSE) {
    // Without it the window works the same; only the desktop's grouping is lost.
    (void)std::fprintf(stderr, "Quillory: the application is not registered with the desktop: %s\n",
                       error != nullptr ? error->message : "unknown error");
    g_clear_error(&error);
    return;
  }
  for (const auto& [label, window] : windows_)
    gtk_application_add_window(application_, cast<GtkWindow>(window));
}

int GtkBackend::run_loop_impl() {
  the_loop_thread.store(std::this_thread::get_id(), std::memory_order_release);
  loop_ = g_main_loop_new(nullptr, FALSE);
  // The ready report outranks every other source, so the set-up hook runs before any
  // other event reaches the application.
  g_idle_add_full(
      G_PRIORITY_HIGH,
      [](gpointer data) -> gboolean {
        auto& self = *static_cast<GtkBackend*>(data);
        self.ready();
        return G_SOURCE_REMOVE;
      },
      this, nullptr);
  g_main_loop_run(loop_);
  return exit_code_;
}

void GtkBackend::quit_impl(int exit_code) {
  exit_code_ = exit_code;
  if (loop_ != nullptr) g_main_loop_quit(loop_);
}

bool GtkBackend::has_window_impl(std::string_view label) const {
  return windows_.find(label) != windows_.end();
}

void GtkBackend::forget_window(const std::string& label) noexcept {
  if (windows_.erase(label) > 0) window_destroyed();
}

void GtkBackend::clean_up_impl() noexcept {
  std::vector<GtkWidget*> open;
  for (const auto& [label, window] : windows_) open.push_back(window);
  for (GtkWidget* window : open) gtk_widget_destroy(window);
  windows_.clear();
  for (const auto& [folder, context] : web_contexts_) g_object_unref(context);
  web_contexts_.clear();
}

Result<void> GtkBackend::create_window_impl(const WindowSettings& settings, NavigationPolicy policy) {
  auto address = start_address(settings, context().config);
  if (!address) return base::unexpected(std::move(address).error());

  // The data folder first: a folder that cannot be used ends the set-up before any window shows.
  std::string folder;
  if (!settings.incognito) {
    auto found = web_view_data_folder(context().config.identifier, settings);
    if (!found) return base::unexpected(std::move(found).error());
    folder = std::move(*found);
  }

  GtkWidget* parent = nullptr;
  if (settings.parent) parent = windows_.at(*settings.parent);
  GtkWidget* window = new_native_window(settings, context().default_window_icon, parent);
  // The window goes on screen before its web view exists: making the engine's context takes
  // far longer than mapping a window, and nothing in the window needs the engine to appear.
  show_native_window_now(window, settings);

  WebKitWebContext* context = nullptr;
  if (settings.incognito) {
    context = new_private_web_context(settings);
    prepare_web_context(context, {});
  } else {
    auto shared = web_context_for(folder, settings);
    if (!shared) {
      gtk_widget_destroy(window);
      return base::unexpected(std::move(shared).error());
    }
    context = g_object_ref(*shared);
  }

  prefetch_start_host(context, *address, settings);
  GtkWidget* view = new_web_view(*this, context, settings, std::move(policy));
  g_object_unref(context);  // the view holds its own reference
  gtk_container_add(cast<GtkContainer>(window), view);
  // The window was shown before its view existed, so nothing took the keyboard at mapping:
  // the page has it from the start, as the user expects when they begin to type.
  gtk_widget_grab_focus(view);

  g_signal_connect_data(
      window, "destroy", callback(dispatched<&on_window_destroyed>()), new WindowLabel{this, settings.label},
      [](gpointer data, GClosure*) { delete static_cast<WindowLabel*>(data); }, GConnectFlags{});
  windows_.emplace(settings.label, window);
  window_created();
  clear_attention_when_active(window);
  if (g_application_get_is_registered(cast<GApplication>(application_)) != FALSE)
    gtk_application_add_window(application_, cast<GtkWindow>(window));

  attach_browser_keys(cast<WebKitWebView>(view));
  watch_for_recovery(cast<WebKitWebView>(view), *address);
  ping_page_while_shown(cast<WebKitWebView>(view));
  // The policy is in place before the first load, so the start address is put to it too.
  webkit_web_view_load_uri(cast<WebKitWebView>(view), address->c_str());
  show_native_window(window, settings);
  finish_start_after_first_load(cast<WebKitWebView>(view));
  return {};
}

void GtkBackend::prepare_web_context(WebKitWebContext* context, const std::string& data_folder) {
  auto& store = permission_stores_.emplace_back(std::make_unique<PermissionStore>(
      data_folder.empty() ? std::string() : data_folder + "/" + kPermissionStoreName,
      permission_store_file()));
  attach_permission_store(context, *store);
  install_bridge_scheme(*this, context);
  accept_downloads(context);
}

Result<WebKitWebContext*> GtkBackend::web_context_for(const std::string& folder,
                                                      const WindowSettings& settings) {
  if (auto it = web_contexts_.find(folder); it != web_contexts_.end()) return it->second;
  const std::string& identifier = context().config.identifier;
  const std::string default_folder = std::string(g_get_user_data_dir()) + "/" + identifier;
  auto context = new_web_context(folder, web_view_cache_folder(identifier, folder, default_folder), settings);
  if (!context) return base::unexpected(std::move(context).error());
  prepare_web_context(*context, folder);
  web_contexts_.emplace(folder, *context);
  return *context;
}

}  // namespace gtk
}  // namespace shell
