#include "win32/webview2/host.hpp"

#include <new>

#include "base/check.hpp"
#include "win32/support/runtime_missing_dialog.hpp"
#include "win32/support/system_error_text.hpp"
#include "win32/support/utf16.hpp"
#include "win32/webview2/loader.hpp"
#include "win32/webview2/options.hpp"
#include "windows_rules/runtime_missing_text.hpp"

namespace shell::win32 {
namespace {

WebViewError error(WebViewError::Kind kind, HRESULT code, std::string_view what) {
  return WebViewError{kind, code, std::string(what) + ": " + hresult_text(code)};
}

// Dispatches this thread's messages until `done`; a quit message ends the wait with
// E_ABORT (the loop it was meant for is ending).
template <class Done>
HRESULT dispatch_until(const Done& done) {
  MSG message;
  while (!done()) {
    const BOOL got = GetMessageW(&message, nullptr, 0, 0);
    if (got == 0) return E_ABORT;
    if (got == -1) return HRESULT_FROM_WIN32(GetLastError());
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  return S_OK;
}

template <class T>
struct Completion {
  bool done = false;
  HRESULT code = E_PENDING;
  ComPtr<T> result;
};

// The object of a creation the runtime was asked for (`started`, the call's code), once its
// handler has filled `completion` in, dispatching messages meanwhile. A failure (the call,
// the wait, the runtime's code, or no object) is an error of `kind` saying `what`.
template <class T>
WebViewResult<ComPtr<T>> await_creation(HRESULT started, const Completion<T>& completion,
                                        WebViewError::Kind kind, std::string_view what) {
  HRESULT hr = started;
  if (SUCCEEDED(hr)) hr = dispatch_until([&] { return completion.done; });
  if (SUCCEEDED(hr)) hr = completion.code;
  if (SUCCEEDED(hr) && !completion.result) hr = E_UNEXPECTED;
  if (FAILED(hr)) return base::unexpected(error(kind, hr, what));
  return completion.result;
}

std::function<void(const NewWebView&)>& new_web_view_hook() {
  static std::function<void(const NewWebView&)> hook;
  return hook;
}

}  // namespace

void set_new_web_view_hook(std::function<void(const NewWebView&)> hook) {
  new_web_view_hook() = std::move(hook);
}

bool probe_webview_runtime() noexcept {
  LPWSTR version = nullptr;
  const HRESULT hr = get_available_browser_version(nullptr, &version);
  CoTaskMemFree(version);
  return SUCCEEDED(hr);
}

WebViewResult<ComPtr<wv2::ICoreWebView2Environment>> create_webview_environment(
    bool runtime_present, const std::optional<std::wstring>& data_folder,
    const windows_rules::WebViewEnvironmentSettings& settings) {
  using Kind = WebViewError::Kind;
  if (!runtime_present) {
    show_runtime_missing_dialog();
    return base::unexpected(WebViewError{Kind::kRuntimeMissing, HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND),
                                         std::string(windows_rules::kRuntimeMissingError)});
  }
  // The thread is the caller's single-threaded apartment (the backend's loop makes the main
  // thread one); the runtime refuses any other.
  const auto values = windows_rules::environment_option_values(settings, user_default_ui_language());
  const auto options = make_environment_options(values);
  if (!options) return base::unexpected(error(Kind::kEnvironment, E_OUTOFMEMORY, "no environment options"));

  auto completion = std::make_shared<Completion<wv2::ICoreWebView2Environment>>();
  const auto handler = make_handler<wv2::ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler, HRESULT,
                                    wv2::ICoreWebView2Environment*>(
      [completion](HRESULT code, wv2::ICoreWebView2Environment* env) {
        completion->done = true;
        completion->code = code;
        // What arrives is only promised to be the object: ask it for the interface.
        if (SUCCEEDED(code) && env != nullptr) {
          completion->result = ComPtr<IUnknown>::share(env).query<wv2::ICoreWebView2Environment>();
          if (!completion->result) completion->code = E_NOINTERFACE;
        }
        return S_OK;
      });
  const std::wstring folder = data_folder.value_or(std::wstring());
  return await_creation(
      create_environment_with_options(nullptr, folder.c_str(), options.get(), handler.get()), *completion,
      Kind::kEnvironment, "the web view's environment was not created");
}

WebViewResult<std::unique_ptr<WebView2Host>> WebView2Host::create(
    const ComPtr<wv2::ICoreWebView2Environment>& environment, HWND parent, std::wstring_view start_address,
    windows_rules::FrameTheme theme, const Dispatch& dispatch,
    std::function<bool(std::string_view address)> allows_navigation,
    const std::shared_ptr<const PageSetup>& page) {
  // The runtime's objects answer on the thread that made the parent window; the waits below
  // dispatch that thread's messages. (A parent that is no window fails below, as the
  // runtime reports it.)
  const DWORD window_thread = GetWindowThreadProcessId(parent, nullptr);
  CHECK(window_thread == 0 || window_thread == GetCurrentThreadId(),
        "a web view is made on the thread that made its window");
  using Kind = WebViewError::Kind;
  auto completion = std::make_shared<Completion<wv2::ICoreWebView2Controller>>();
  const auto handler = make_handler<wv2::ICoreWebView2CreateCoreWebView2ControllerCompletedHandler, HRESULT,
                                    wv2::ICoreWebView2Controller*>(
      [completion](HRESULT code, wv2::ICoreWebView2Controller* c) {
        completion->done = true;
        completion->code = code;
        completion->result = ComPtr<wv2::ICoreWebView2Controller>::share(c);
        return S_OK;
      });
  auto controller = await_creation(environment->CreateCoreWebView2Controller(parent, handler.get()),
                                   *completion, Kind::kController, "the web view was not created");
  if (!controller) return base::unexpected(std::move(controller).error());

  std::unique_ptr<WebView2Host> host(new WebView2Host());
  host->parent_ = parent;
  host->controller_ = std::move(*controller);
  HRESULT hr = host->controller_->get_CoreWebView2(host->web_view_.put());
  if (SUCCEEDED(hr) && !host->web_view_) hr = E_NOINTERFACE;
  if (FAILED(hr)) return base::unexpected(error(Kind::kController, hr, "the web view has no core"));

  // Every top-level navigation, the start address included, is put to the navigation policy; frame
  // navigations are not subscribed to.
  // Subscribed first, so removed last.
  hr = subscribe<wv2::ICoreWebView2*, wv2::ICoreWebView2NavigationStartingEventArgs*>(
      host->web_view_, &wv2::ICoreWebView2::add_NavigationStarting,
      &wv2::ICoreWebView2::remove_NavigationStarting, host->subscriptions_, dispatch,
      [allows_navigation = std::move(allows_navigation), page](
          wv2::ICoreWebView2*, wv2::ICoreWebView2NavigationStartingEventArgs* args) -> HRESULT {
        if (args == nullptr) return E_POINTER;
        bool allowed = false;
        CoTaskString uri;
        std::optional<std::string> address;
        if (args->get_Uri(uri.put()) == S_OK) {
          // Text that is not well-formed UTF-16 cannot be an address.
          address = to_utf8(uri.view());
          if (address) allowed = allows_navigation(*address);
        }
        // A click on a link to an attachment: the download it turns into is the user's.
        BOOL by_user = FALSE;
        if (allowed && page && page->user_navigation && SUCCEEDED(args->get_IsUserInitiated(&by_user)) &&
            by_user != FALSE)
          *page->user_navigation = *address;
        const HRESULT cancel = args->put_Cancel(allowed ? FALSE : TRUE);
        // Only a navigation that goes ahead is a load: a refused one never started.
        UINT64 id = 0;
        if (SUCCEEDED(cancel) && allowed && page && page->load_started &&
            SUCCEEDED(args->get_NavigationId(&id)))
          page->load_started(id, *address);
        return cancel;
      },
      // The policy could not be asked (the loop is stopping, or it failed): nothing loads.
      [](wv2::ICoreWebView2*, wv2::ICoreWebView2NavigationStartingEventArgs* args) -> HRESULT {
        if (args == nullptr) return E_POINTER;
        return args->put_Cancel(TRUE);
      });
  if (FAILED(hr))
    return base::unexpected(error(Kind::kController, hr, "cannot watch the web view's navigations"));

  if (page) {
    // Settings first: the first document must not see developer tools or zoom it should
    // not have. Scripts and the bridge filter go in before the first navigation too.
    hr = apply_web_view_settings(*host->web_view_, page->behaviour);
    if (FAILED(hr))
      return base::unexpected(error(Kind::kController, hr, "the web view's settings were not applied"));
    std::vector<PageScript> scripts = page->scripts;
    hr = keep_external_drops_out(host->controller_, page->behaviour, scripts);
    if (FAILED(hr))
      return base::unexpected(error(Kind::kController, hr, "external drops were not switched off"));
    const auto completions = std::make_shared<ScriptCompletions>();
    hr = add_page_scripts(*host->web_view_, scripts, completions);
    // A script applies only to documents created after the runtime reported it added.
    if (SUCCEEDED(hr)) hr = dispatch_until([&] { return completions->pending == 0; });
    if (SUCCEEDED(hr)) hr = completions->error;
    if (FAILED(hr)) return base::unexpected(error(Kind::kController, hr, "the page scripts were not added"));
    hr = wire_bridge(host->web_view_, environment, page, dispatch, host->subscriptions_);
    if (FAILED(hr)) return base::unexpected(error(Kind::kController, hr, "the page bridge was not set up"));
    hr = wire_page_events(host->web_view_, page, dispatch, host->subscriptions_, host->downloads_);
    if (FAILED(hr)) return base::unexpected(error(Kind::kController, hr, "cannot watch the page's requests"));
    if (page->load_started && page->content_loading && page->load_completed) {
      hr = watch_page_loads(host->web_view_, page, dispatch, host->subscriptions_);
      if (FAILED(hr))
        return base::unexpected(error(Kind::kController, hr, "cannot watch the web view's loads"));
    }
    if (page->notification_shown) {
      hr = watch_notifications(host->web_view_, page, dispatch, host->subscriptions_);
      if (FAILED(hr))
        return base::unexpected(error(Kind::kController, hr, "cannot watch the page's notifications"));
    }
    if (page->recover) {
      hr = watch_for_recovery(host->web_view_, page, dispatch, host->subscriptions_);
      if (FAILED(hr))
        return base::unexpected(error(Kind::kController, hr, "cannot watch the web view's processes"));
    }
  }

  if (const auto& hook = new_web_view_hook())
    hook(NewWebView{parent, environment, host->controller_, host->web_view_});
  host->set_color_scheme(theme);
  host->fit_to_parent();
  const std::wstring start(start_address);
  hr = host->web_view_->Navigate(start.c_str());
  if (FAILED(hr)) return base::unexpected(error(Kind::kController, hr, "the start address was not loaded"));
  return host;
}

WebView2Host::~WebView2Host() {
  for (auto it = subscriptions_.rbegin(); it != subscriptions_.rend(); ++it) (*it)();
  downloads_.reset();  // refuses the waiting downloads and lets go of the operations
  if (controller_) controller_->Close();
}

void WebView2Host::fit_to_parent() noexcept {
  RECT bounds{};
  if (controller_ && GetClientRect(parent_, &bounds)) controller_->put_Bounds(bounds);
}

void WebView2Host::parent_moved() noexcept {
  if (controller_) controller_->NotifyParentWindowPositionChanged();
}

void WebView2Host::focus() noexcept {
  if (controller_) controller_->MoveFocus(wv2::COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC);
}

HRESULT WebView2Host::set_color_scheme(windows_rules::FrameTheme theme) noexcept {
  const auto thirteen = web_view_.query<wv2::ICoreWebView2_13>();
  if (!thirteen) return E_NOINTERFACE;  // a runtime older than profiles
  ComPtr<wv2::ICoreWebView2Profile> profile;
  HRESULT hr = thirteen->get_Profile(profile.put());
  if (SUCCEEDED(hr) && !profile) hr = E_NOINTERFACE;
  if (FAILED(hr)) return hr;
  return profile->put_PreferredColorScheme(
      static_cast<wv2::COREWEBVIEW2_PREFERRED_COLOR_SCHEME>(windows_rules::preferred_color_scheme(theme)));
}

HRESULT WebView2Host::set_memory_usage_low(bool low) noexcept {
  const auto nineteen = web_view_.query<wv2::ICoreWebView2_19>();
  if (!nineteen) return E_NOINTERFACE;  // an older runtime keeps its memory as it is
  return nineteen->put_MemoryUsageTargetLevel(low ? wv2::COREWEBVIEW2_MEMORY_USAGE_TARGET_LEVEL_LOW
                                                  : wv2::COREWEBVIEW2_MEMORY_USAGE_TARGET_LEVEL_NORMAL);
}

std::optional<std::string> WebView2Host::source() const {
  if (!web_view_) return std::nullopt;
  CoTaskString uri;
  if (FAILED(web_view_->get_Source(uri.put())) || uri.get() == nullptr) return std::nullopt;
  return to_utf8(uri.view());
}

HRESULT WebView2Host::navigate(std::wstring_view address) {
  if (!web_view_) return E_UNEXPECTED;
  const std::wstring text(address);
  return web_view_->Navigate(text.c_str());
}

HRESULT WebView2Host::ping(std::function<void()> answered) {
  if (!web_view_) return E_UNEXPECTED;
  const auto handler = make_handler<wv2::ICoreWebView2ExecuteScriptCompletedHandler, HRESULT, LPCWSTR>(
      [answered = std::move(answered)](HRESULT, LPCWSTR) {
        answered();
        return S_OK;
      });
  return web_view_->ExecuteScript(L"0", handler.get());
}

void WebView2Host::poll_downloads() {
  if (downloads_) downloads_->poll();
}

void WebView2Host::abandon() noexcept {
  // The runtime closed the web view with its browser process and let go of our handlers;
  // its objects answer nothing any more, so they are only released.
  if (downloads_) downloads_->abandon();
  subscriptions_.clear();
  downloads_.reset();
  web_view_.reset();
  controller_.reset();
}

}  // namespace shell::win32
