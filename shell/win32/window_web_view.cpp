// The web view of a platform window: its data folder and environment, prepared before the
// native window exists, then the controller on the window under the navigation policy
// with what its pages get (scripts, settings, bridge), and the frame theme the page's
// colour scheme follows.
#include "base/check.hpp"
#include "shell/backend/web_view_settings.hpp"
#include "shell/bridge.hpp"
#include "win32/backend.hpp"
#include "win32/frame_theme.hpp"
#include "win32/support/system_error_text.hpp"
#include "win32/support/utf16.hpp"
#include "win32/webview2/data_folder.hpp"

namespace shell::win32 {
namespace {

windows_rules::WebViewEnvironmentSettings environment_settings(const WindowSettings& s) {
  windows_rules::WebViewEnvironmentSettings out;
  out.arguments.additional_browser_args = s.additionalBrowserArgs;
  if (s.proxyUrl) out.arguments.proxy = windows_rules::proxy_from_url(*s.proxyUrl);
  out.browser_extensions_enabled = s.browserExtensionsEnabled;
  out.fluent_overlay_scroll_bars = s.scrollBarStyle == ScrollBarStyle::kFluentOverlay;
  return out;
}

std::optional<windows_rules::FrameTheme> explicit_theme(const WindowSettings& s) {
  if (!s.theme) return std::nullopt;
  return *s.theme == Theme::kDark ? windows_rules::FrameTheme::kDark : windows_rules::FrameTheme::kLight;
}

std::shared_ptr<const PageSetup> page_setup(WindowRecord& record, HWND window) {
  Win32Backend& backend = *record.backend;
  auto page = std::make_shared<PageSetup>();
  page->scripts =
      page_scripts(backend.bridge_key(), backend.context().config.app.security, AddressStyle::kHttpHost);
  page->behaviour = web_view_behaviour(record.settings);
  page->bridge = &backend.bridge();
  page->window_label = record.label;
  page->origin_allowed = [policy = record.policy](std::string_view origin) {
    return allows_bridge_origin(policy, origin);
  };
  page->document_origin = [policy = record.policy](std::string_view document) {
    return trusted_bridge_origin(policy, document);
  };
  // Out of the runtime's event first; the window then goes at the next message, with no
  // close request that anything could refuse.
  page->close_window = [window] {
    if (!PostMessageW(window, kDestroyWindowMessage, 0, 0)) DestroyWindow(window);
  };
  page->recover = [window](wv2::COREWEBVIEW2_PROCESS_FAILED_KIND kind) {
    auto* current = reinterpret_cast<WindowRecord*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (current != nullptr) recover(*current, window, kind);
  };
  // A window's record is looked up afresh at each report: the web view may outlive it.
  const auto record_of = [window] {
    return reinterpret_cast<WindowRecord*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  };
  page->load_started = [record_of](std::uint64_t id, std::string_view address) {
    if (auto* current = record_of()) on_load_started(*current, id, address);
  };
  page->content_loading = [record_of](std::uint64_t id, bool error_page) {
    if (auto* current = record_of()) on_content_loading(*current, id, error_page);
  };
  page->load_completed = [record_of, window](std::uint64_t id, bool success, std::uint32_t status) {
    if (auto* current = record_of()) on_load_completed(*current, window, id, success, status);
  };
  page->notification_shown = [window] { on_notification_shown(window); };
  page->downloads_running = [window](bool running) {
    if (running) {
      SetTimer(window, kDownloadWatchTimer, kDownloadWatchInterval, nullptr);
    } else {
      KillTimer(window, kDownloadWatchTimer);
    }
  };
  page->tell_user = [record_of, window](const std::string& title, const std::string& body) {
    if (auto* current = record_of()) tell_user(*current, window, title, body);
  };
  page->ask_user = [record_of, window](const std::string& text, std::function<void(bool)> answer) {
    if (auto* current = record_of()) {
      put_own_question(*current, window, OwnQuestion{text, std::move(answer)});
    } else {
      answer(false);
    }
  };
  page->permissions = record.permissions;
  return page;
}

}  // namespace

Result<ComPtr<wv2::ICoreWebView2Environment>> prepare_web_view(const WindowSettings& s, const Config& config,
                                                               bool runtime_present,
                                                               std::optional<std::wstring>* data_folder) {
  if (s.incognito) {
    // InPrivate needs the runtime's controller options, which this backend does not use.
    return base::unexpected(
        PlatformError{PlatformError::Kind::kWebView, "private web views are not supported on Windows"});
  }
  std::optional<std::wstring> configured;
  if (s.dataDirectory) {
    configured = to_utf16(*s.dataDirectory);
    if (!configured)
      return base::unexpected(
          PlatformError{PlatformError::Kind::kDataFolder, "the data folder's name is not valid UTF-8"});
  }
  const auto identifier = to_utf16(config.identifier);
  const DataFolder folder = prepare_data_folder(configured, identifier.value_or(std::wstring()));
  if (folder.error != ERROR_SUCCESS) {
    return base::unexpected(PlatformError{PlatformError::Kind::kDataFolder, os_error_text(folder.error)});
  }
  if (data_folder != nullptr) *data_folder = folder.path;
  auto environment = create_webview_environment(runtime_present, folder.path, environment_settings(s));
  if (!environment) {
    const bool missing = environment.error().kind == WebViewError::Kind::kRuntimeMissing;
    return base::unexpected(
        PlatformError{missing ? PlatformError::Kind::kRuntime : PlatformError::Kind::kWebView,
                      environment.error().message});
  }
  return std::move(*environment);
}

Result<void> attach_web_view(WindowRecord& record, HWND window,
                             const ComPtr<wv2::ICoreWebView2Environment>& environment, const Config& config) {
  record.theme = apply_frame_theme(window, explicit_theme(record.settings));
  auto start = start_address(record.settings, config);
  if (!start) return base::unexpected(std::move(start).error());
  if (!record.recovery) record.recovery = new_window_recovery(record.label, *start);
  if (!record.loads) record.loads = new_failed_loads(window);
  // The policy runs inside the event's dispatch, as everything the runtime's events reach
  // does, so a fatal error in it stops the loop (and the program, with 101) instead of
  // passing as a mere refusal.
  Win32Backend& backend = *record.backend;
  const Dispatch dispatch = [&backend](const std::function<void()>& work) { backend.dispatch(work); };
  auto allows = [policy = record.policy](std::string_view address) {
    return allows_navigation(policy, address);
  };
  const auto start_utf16 = to_utf16(*start);
  CHECK(start_utf16, "a start address, a serialised URL, is ASCII");
  auto host = WebView2Host::create(environment, window, *start_utf16, record.theme, dispatch,
                                   std::move(allows), page_setup(record, window));
  if (!host) return base::unexpected(PlatformError{PlatformError::Kind::kWebView, host.error().message});
  record.web_view = std::move(*host);
  // A web view made again while the window is out of sight starts as its predecessor ended.
  if (record.out_of_sight) record.web_view->set_memory_usage_low(true);
  return {};
}

void follow_system_theme(WindowRecord& record, HWND window) {
  if (record.settings.theme || !record.web_view) return;
  const auto theme = apply_frame_theme(window, std::nullopt);
  if (theme == record.theme) return;
  record.theme = theme;
  repaint_frame(window);
  const HRESULT hr = record.web_view->set_color_scheme(theme);
  if (FAILED(hr)) report("the page's colour scheme was not changed: " + hresult_text(hr));
}

}  // namespace shell::win32
