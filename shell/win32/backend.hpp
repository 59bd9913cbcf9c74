// The Windows backend: Win32 windows and the thread's message loop. The WebView2 web view
// inside each window comes with its own file.
//
// Threads and re-entrancy. Every window, web view and runtime object belongs to the UI
// thread: the one that made the backend, runs its loop and makes each window and its web
// view. Nothing here is called from another thread, which the window procedure and
// WebView2Host::create CHECK. Our COM objects count their references atomically, yet they
// too are used on the UI thread only. Waiting for the runtime never blocks that thread:
// create_webview_environment and WebView2Host::create dispatch its messages until the
// runtime answers (dispatch_until), so window procedures, of this window and of every
// other, run in the middle of create_window and of AppState::on_ready (which creates the
// first windows). A message handler may therefore find its window without a web view yet
// (each checks `web_view` before using it), or another window gone. The hang question
// (ask_about_hang) runs a message loop of its own in the same way.
#pragma once

#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>

#include "shell/backend/backend_base.hpp"
#include "shell/backend/navigation.hpp"
#include "shell/backend/permission_store.hpp"
#include "win32/webview2/host.hpp"

namespace shell::win32 {

// dpi.cpp: per-monitor DPI, with the newer functions looked up at run time.
void declare_dpi_awareness() noexcept;
UINT dpi_for_window(HWND window) noexcept;
UINT dpi_for_monitor(HMONITOR monitor) noexcept;
// The outer size of a window whose client area is `client` (physical pixels).
SIZE outer_size(SIZE client, DWORD style, DWORD ex_style, UINT dpi) noexcept;
int scale(double logical, UINT dpi) noexcept;

class Win32Backend;
struct WindowRecovery;  // window_recovery.cpp
struct FailedLoads;     // window_failed_loads.cpp

// A window icon of ours (new_icon), destroyed once, with the record that holds it.
struct IconDestroyer {
  void operator()(HICON icon) const noexcept { DestroyIcon(icon); }
};
using WindowIcon = std::unique_ptr<std::remove_pointer_t<HICON>, IconDestroyer>;

// A question of the client's own waiting to be put to the user (window_question.cpp).
struct OwnQuestion {
  std::string text;                  // UTF-8
  std::function<void(bool)> answer;  // called once, inside dispatch
};

// What a window's procedure needs to know about it.
struct WindowRecord {
  Win32Backend* backend;
  std::string label;
  WindowSettings settings;
  NavigationPolicy policy;  // for the web view, which comes with its own file
  WindowIcon icon;
  std::unique_ptr<WebView2Host> web_view;
  windows_rules::FrameTheme theme = windows_rules::FrameTheme::kLight;  // the frame's current theme
  std::shared_ptr<WindowRecovery> recovery;  // outlives each web view: the limits count across them
  std::shared_ptr<FailedLoads> loads;        // the failed load waiting to come back, if any
  bool out_of_sight = false;                 // minimised or hidden: the web view's memory is low
  bool notice_icon = false;                  // the notices' icon is in the notification area
  // The user's answers to the client's own questions, and those waiting to be put (one at a
  // time: `questioning` while one is shown).
  std::shared_ptr<PermissionStore> permissions;  // of the window's data folder
  std::deque<OwnQuestion> questions;
  bool questioning = false;
};

// window_web_view.cpp: the data folder and environment, before the native window exists
// (without a runtime: the runtime-missing dialog, then the error)…
// `data_folder` (when given) gets the folder it uses (none: the runtime's own place).
Result<ComPtr<wv2::ICoreWebView2Environment>> prepare_web_view(
    const WindowSettings& settings, const Config& config, bool runtime_present,
    std::optional<std::wstring>* data_folder = nullptr);
// …then the web view on the window, loading the start address under the policy.
Result<void> attach_web_view(WindowRecord& record, HWND window,
                             const ComPtr<wv2::ICoreWebView2Environment>& environment, const Config& config);
// WM_SETTINGCHANGE: a window following the system re-decides its theme and the page follows.
void follow_system_theme(WindowRecord& record, HWND window);

// window_recovery.cpp: a failed process of the window's web view (inside the application's
// dispatch), and on kReplaceWebViewMessage the dead web view's replacement.
std::shared_ptr<WindowRecovery> new_window_recovery(const std::string& label, std::string start_address);
void recover(WindowRecord& record, HWND window, wv2::COREWEBVIEW2_PROCESS_FAILED_KIND kind);
void replace_web_view(WindowRecord& record, HWND window);
// On kAskAboutHangMessage: the question about a hung renderer, and the page again on Reload.
// It runs a message loop of its own, in which the window may go.
void ask_about_hang(HWND window);
// The page ping (the core's PagePing) while the window is shown: its visibility on
// WM_SHOWWINDOW and WM_SIZE, and what is due on WM_TIMER for kPagePingTimer.
void page_ping_shown(WindowRecord& record, HWND window, bool shown);
void on_page_ping_timer(WindowRecord& record, HWND window);

// window_failed_loads.cpp: a failed top-level load comes back by itself (the core's
// FailedLoadRetry): the web view's load reports (inside dispatch), the retry timer (WM_TIMER with
// kRetryTimer) and Windows' connectivity hints (kNetworkChangedMessage, posted from a system
// thread). Each attempt is a navigation of the failed address, put to the policy like any.
std::shared_ptr<FailedLoads> new_failed_loads(HWND window);
void on_load_started(WindowRecord& record, std::uint64_t id, std::string_view address);
void on_content_loading(WindowRecord& record, std::uint64_t id, bool error_page);
void on_load_completed(WindowRecord& record, HWND window, std::uint64_t id, bool success,
                       std::uint32_t web_error_status);
void on_retry_timer(WindowRecord& record, HWND window);
void on_network_changed(WindowRecord& record, HWND window, WPARAM connectivity_level);

// window_sight.cpp: WM_SIZE and WM_SHOWWINDOW; the web view uses little memory while the
// window is minimised or hidden.
void on_sight_changed(WindowRecord& record, bool out_of_sight);
// window_attention.cpp: a notification the page showed flashes the taskbar button while the
// window is not in the foreground.
void on_notification_shown(HWND window);
// window_notice.cpp: a notice of the client's own (title and body in UTF-8), shown as a
// balloon of the window's icon in the notification area, and that icon's removal when the
// window goes (WM_DESTROY).
void tell_user(WindowRecord& record, HWND window, const std::string& title, const std::string& body);
void remove_notice_icon(WindowRecord& record, HWND window) noexcept;
// window_question.cpp: the client's own question, queued (inside dispatch) and put to the user
// on kAskOwnQuestionMessage in a task dialog on the window (Deny the default), which runs a
// message loop of its own in which the window may go; a window that goes answers Deny.
void put_own_question(WindowRecord& record, HWND window, OwnQuestion question);
void ask_own_question(HWND window);

class Win32Backend final : public detail::Backend {
 public:
  Win32Backend(detail::AppState& state, HINSTANCE instance, bool webview_runtime_present)
      : Backend(state),
        instance_(instance),
        ui_thread_(GetCurrentThreadId()),
        webview_runtime_present_(webview_runtime_present) {}
  ~Win32Backend() override;

  // The thread that made the backend: the only one that may use it and its windows.
  DWORD ui_thread() const noexcept { return ui_thread_; }
  void forget_window(const std::string& label) noexcept;
  // permission_store.cpp: the store of the answers kept in a data folder, one for all the
  // windows that share it (none: kept for the run only).
  std::shared_ptr<PermissionStore> permission_store(const std::optional<std::wstring>& data_folder);

 private:
  // The thread's message loop, after the ready report.
  int run_loop_impl() override;
  void quit_impl(int exit_code) override;
  // The window, then its web view, made with the runtime's nested waits (above).
  Result<void> create_window_impl(const WindowSettings& settings, NavigationPolicy policy) override;
  bool has_window_impl(std::string_view label) const override;
  void clean_up_impl() noexcept override;

  HINSTANCE instance_;
  DWORD ui_thread_;
  int exit_code_ = 0;
  // Probed once while the application is built; never re-checked.
  bool webview_runtime_present_;
  std::map<std::string, HWND, std::less<>> windows_;
  std::map<std::string, std::unique_ptr<WindowRecord>, std::less<>> records_;
  std::map<std::wstring, std::shared_ptr<PermissionStore>> permission_stores_;
};

// window.cpp
inline constexpr wchar_t kWindowClass[] = L"shell.window";
// Destroys the window with no close request (the page asked to close it).
inline constexpr UINT kDestroyWindowMessage = WM_APP + 1;
// Replaces a web view whose browser process is gone (posted from its ProcessFailed event).
inline constexpr UINT kReplaceWebViewMessage = WM_APP + 2;
// Asks the user about a hung renderer (posted from its ProcessFailed event).
inline constexpr UINT kAskAboutHangMessage = WM_APP + 3;
// The window's timer for the page ping.
inline constexpr UINT_PTR kPagePingTimer = 1;
// Windows' connectivity changed (WPARAM: the NL_NETWORK_CONNECTIVITY_LEVEL_HINT).
inline constexpr UINT kNetworkChangedMessage = WM_APP + 4;
// The timer of the next attempt at a failed load.
inline constexpr UINT_PTR kRetryTimer = 2;
// Puts the next question of the client's own to the user.
inline constexpr UINT kAskOwnQuestionMessage = WM_APP + 5;
// The timer that looks at the running downloads (every kDownloadWatchInterval).
inline constexpr UINT_PTR kDownloadWatchTimer = 3;
LRESULT CALLBACK window_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
Result<HWND> new_native_window(HINSTANCE instance, WindowRecord* record, HWND parent);
void show_native_window(HWND window, const WindowSettings& settings);
// The picture as a window icon (32-bit, with alpha); none when it cannot be made.
WindowIcon new_icon(const std::optional<Image>& picture) noexcept;

}  // namespace shell::win32
