// A window's WebView2 web view: the runtime probe, the environment (or the
// runtime-missing dialog), and the controller on the window with its navigation policy,
// size, focus, colour scheme and what its pages get.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/expected.hpp"
#include "win32/webview2/com.hpp"
#include "win32/webview2/page.hpp"
#include "windows_rules/environment_options.hpp"
#include "windows_rules/theme.hpp"

namespace shell::win32 {

// GetAvailableCoreWebView2BrowserVersionString with no folder: is a runtime usable?
// The version text is not needed.
bool probe_webview_runtime() noexcept;

struct WebViewError {
  enum class Kind : std::uint8_t { kRuntimeMissing, kEnvironment, kController };
  Kind kind;
  HRESULT code;
  std::string message;  // what start-up reports
};

template <class T>
using WebViewResult = base::expected<T, WebViewError>;

// Without a runtime: shows the runtime-missing dialog, waits until it is closed, and
// fails. Otherwise creates the environment with the data folder (empty: none) and the
// options, dispatching the thread's messages until the runtime answers.
WebViewResult<ComPtr<wv2::ICoreWebView2Environment>> create_webview_environment(
    bool runtime_present, const std::optional<std::wstring>& data_folder,
    const windows_rules::WebViewEnvironmentSettings& settings);

// Called with each new web view once its page is wired and before its first navigation, so
// that a program built on this backend (the field test) can add handlers of its own; empty
// by default. The objects are only borrowed for the call's duration unless copied.
struct NewWebView {
  HWND parent;
  ComPtr<wv2::ICoreWebView2Environment> environment;
  ComPtr<wv2::ICoreWebView2Controller> controller;
  ComPtr<wv2::ICoreWebView2> web_view;
};
void set_new_web_view_hook(std::function<void(const NewWebView&)> hook);

class WebView2Host {
 public:
  // A controller on `parent`, sized to its client area, with NavigationStarting put to
  // `allows_navigation` (the window's navigation policy, on an address in UTF-8) and, when
  // `page` is given, the page's settings, scripts, bridge and events wired, all before
  // `start_address` is loaded. Every handler of the runtime's events runs inside `dispatch`.
  static WebViewResult<std::unique_ptr<WebView2Host>> create(
      const ComPtr<wv2::ICoreWebView2Environment>& environment, HWND parent, std::wstring_view start_address,
      windows_rules::FrameTheme theme, const Dispatch& dispatch,
      std::function<bool(std::string_view address)> allows_navigation,
      const std::shared_ptr<const PageSetup>& page = nullptr);
  WebView2Host(const WebView2Host&) = delete;
  WebView2Host& operator=(const WebView2Host&) = delete;
  ~WebView2Host();

  void fit_to_parent() noexcept;  // on WM_SIZE
  void focus() noexcept;          // on WM_SETFOCUS
  // On WM_MOVE and WM_MOVING: the runtime's own windows (drop-down lists, autofill, the
  // input method's window) follow the window.
  void parent_moved() noexcept;
  // The page's preferred colour scheme from the frame's theme.
  HRESULT set_color_scheme(windows_rules::FrameTheme theme) noexcept;

  // The window is out of sight (minimised or hidden) or back: the runtime is asked to use
  // little memory, or its usual amount. Never suspended: scripts and connections go on, so
  // messages and their notifications still arrive. E_NOINTERFACE on a runtime without
  // ICoreWebView2_19, which is left as it is.
  HRESULT set_memory_usage_low(bool low) noexcept;

  // For recovering from a failed process or load: the address the web view shows (none when the
  // runtime does not say), a navigation to another (put to the policy like any), and, after
  // the browser process is gone, releasing the dead objects without calling them.
  std::optional<std::string> source() const;
  HRESULT navigate(std::wstring_view address);
  void abandon() noexcept;
  // A literal for the page's renderer to evaluate: it needs that renderer's main thread, yet
  // calls nothing the page can have replaced and carries nothing. `answered` is called (from
  // the thread's messages, outside the application's dispatch) once the runtime completes it,
  // whatever the outcome; not at all when the call itself fails.
  HRESULT ping(std::function<void()> answered);
  // On the window's download timer (inside dispatch): the running downloads are looked at.
  void poll_downloads();

 private:
  WebView2Host() = default;
  HWND parent_ = nullptr;
  ComPtr<wv2::ICoreWebView2Controller> controller_;
  ComPtr<wv2::ICoreWebView2> web_view_;
  // NavigationStarting, then the page's events: removed in reverse, before the controller
  // closes.
  std::vector<Unsubscribe> subscriptions_;
  std::shared_ptr<PageDownloads> downloads_;  // none without downloads
};

}  // namespace shell::win32
