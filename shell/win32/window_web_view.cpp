// The web view of a platform window: its data folder and environment, prepared before the
// native window exists, then the controller on the window under the navigation handler
// with what its pages get (scripts, settings, bridge), and the frame theme the page's
// colour scheme follows.
#include "backend.hpp"
#include "data_folder.hpp"
#include "frame_theme.hpp"
#include "shell/bridge.hpp"
#include "shell/web_view_settings.hpp"
#include "utf16.hpp"

namespace shell::win32 {
namespace {

webview::WebViewEnvironmentSettings environment_settings(const WindowSettings& s) {
  webview::WebViewEnvironmentSettings out;
  out.arguments.additional_browser_args = s.additionalBrowserArgs;
  if (s.proxyUrl) out.arguments.proxy = webview::proxy_from_url(*s.proxyUrl);
  out.browser_extensions_enabled = s.browserExtensionsEnabled;
  out.fluent_overlay_scroll_bars = s.scrollBarStyle == ScrollBarStyle::kFluentOverlay;
  return out;
}

std::optional<webview::FrameTheme> explicit_theme(const WindowSettings& s) {
  if (!s.theme) return std::nullopt;
  return *s.theme == Theme::kDark ? webview::FrameTheme::kDark : webview::FrameTheme::kLight;
}

Result<std::wstring> start_address(const WindowSettings& s, const Config& config) {
  if (const auto* address = std::get_if<url::Url>(&s.url)) return widen(address->href());
  const auto& page = std::get<AppPage>(s.url);
  if (!config.build.front_end_location) {
    return base::unexpected(PlatformError{PlatformError::Kind::kWebView, "the page '" + page.path + "' needs a front-end location"});
  }
  auto resolved = url::parse(page.path, *config.build.front_end_location);
  if (!resolved) {
    return base::unexpected(PlatformError{PlatformError::Kind::kWebView, "the page '" + page.path +
                                                                            "' is not a valid address: " +
                                                                            std::string(url::describe(resolved.error()))});
  }
  return widen(resolved->href());
}

// Origins whose documents the window may show may use the bridge; only a bare origin,
// exactly as it serialises, names one.
bool origin_allowed(const NavigationHandler& handler, std::string_view origin) {
  if (!handler) return false;
  const auto parsed = url::parse(origin);
  return parsed.has_value() && parsed->origin() == origin && handler(*parsed);
}

std::shared_ptr<const PageSetup> page_setup(WindowRecord& record, HWND window) {
  detail::AppState& state = record.backend->state();
  auto page = std::make_shared<PageSetup>();
  page->scripts = page_scripts(state.bridge_key, state.context.config.app.security, AddressStyle::kHttpHost);
  page->behaviour = web_view_behaviour(record.settings);
  page->bridge = &state.bridge;
  page->window_label = record.label;
  page->origin_allowed = [handler = record.navigation](std::string_view origin) {
    return origin_allowed(handler, origin);
  };
  // Out of the runtime's event first; the window then goes at the next message, with no
  // close request that anything could refuse.
  page->close_window = [window] {
    if (!PostMessageW(window, kDestroyWindowMessage, 0, 0)) DestroyWindow(window);
  };
  page->guard = [&state](const std::function<void()>& work) { state.dispatch(work); };
  page->process_failed = [window](wv2::COREWEBVIEW2_PROCESS_FAILED_KIND kind) {
    auto* current = reinterpret_cast<WindowRecord*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (current != nullptr) on_process_failed(*current, window, kind);
  };
  return page;
}

}  // namespace

Result<ComPtr<wv2::ICoreWebView2Environment>> prepare_web_view(const WindowSettings& s, const Config& config,
                                                               bool runtime_present) {
  if (s.incognito) {
    // InPrivate needs the runtime's controller options, which this backend does not use.
    return base::unexpected(PlatformError{PlatformError::Kind::kWebView, "private web views are not supported on Windows"});
  }
  std::optional<std::wstring> configured;
  if (s.dataDirectory) {
    configured = to_utf16(*s.dataDirectory);
    if (!configured) return base::unexpected(PlatformError{PlatformError::Kind::kDataFolder, "the data folder's name is not valid UTF-8"});
  }
  const auto identifier = to_utf16(config.identifier);
  const DataFolder folder = prepare_data_folder(configured, identifier.value_or(std::wstring()));
  if (folder.error != ERROR_SUCCESS) {
    return base::unexpected(PlatformError{PlatformError::Kind::kDataFolder, os_error_text(folder.error)});
  }
  auto environment = create_webview_environment(runtime_present, folder.path, environment_settings(s));
  if (!environment) {
    const bool missing = environment.error().kind == WebViewError::Kind::kRuntimeMissing;
    return base::unexpected(PlatformError{missing ? PlatformError::Kind::kRuntime : PlatformError::Kind::kWebView,
                                         environment.error().message});
  }
  return std::move(*environment);
}

Result<void> attach_web_view(WindowRecord& record, HWND window, const ComPtr<wv2::ICoreWebView2Environment>& environment,
                             const Config& config) {
  record.theme = apply_frame_theme(window, explicit_theme(record.settings));
  auto start = start_address(record.settings, config);
  if (!start) return base::unexpected(std::move(start).error());
  if (!record.engine) record.engine = new_engine_failures(record.label, to_utf8(*start).value_or(std::string()));
  // Addresses that do not parse are refused before the handler is asked. The handler runs
  // as every event does, so a fatal error in it stops the loop (and the program, with 101)
  // instead of passing as a mere refusal.
  NavigationHandler handler = record.navigation;
  detail::AppState& state = record.backend->state();
  auto check = [handler, &state](std::string_view address) {
    if (!handler) return false;
    const auto parsed = url::parse(address);
    if (!parsed) return false;
    bool allowed = false;
    state.dispatch([&] { allowed = handler(*parsed); });
    return allowed;
  };
  auto host = WebView2Host::create(environment, window, *start, record.theme, std::move(check), page_setup(record, window));
  if (!host) return base::unexpected(PlatformError{PlatformError::Kind::kWebView, host.error().message});
  record.web_view = std::move(*host);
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
