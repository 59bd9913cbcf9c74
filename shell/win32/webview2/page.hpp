// What a window's pages get in the Windows web view: the page scripts, the web view's
// settings, both bridge transports and the page's requests for windows, downloads and
// closing. The host wires all of it before the start address loads; each concern has its
// own file, and every event reaches the application through subscribe, inside its dispatch.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "shell/backend/permission_store.hpp"
#include "shell/backend/web_view_settings.hpp"
#include "shell/bridge.hpp"
#include "win32/webview2/com.hpp"
#include "win32/webview2/subscription.hpp"

namespace shell::win32 {

struct PageSetup {
  std::vector<PageScript> scripts;  // in order, before the first navigation
  WebViewBehaviour behaviour;
  const PageBridge* bridge = nullptr;  // lives as long as the application
  std::string window_label;
  OriginCheck origin_allowed;  // may a document of this origin use the bridge?
  // A message carries no Origin: the origin its document's address may use the bridge as.
  DocumentOriginCheck document_origin;
  std::function<void()> close_window;  // the page asked to close its window
  // A process of the web view failed: the window recovers (empty: not watched); called inside
  // dispatch.
  std::function<void(wv2::COREWEBVIEW2_PROCESS_FAILED_KIND)> recover;
  // Top-level loads (empty: not watched), each called inside dispatch: a navigation the policy
  // allowed began (again for each redirect, with the same id), its content began to load (the
  // runtime's error page or not), and it ended (successfully, or with the runtime's
  // COREWEBVIEW2_WEB_ERROR_STATUS).
  std::function<void(std::uint64_t id, std::string_view address)> load_started;
  std::function<void(std::uint64_t id, bool error_page)> content_loading;
  std::function<void(std::uint64_t id, bool success, std::uint32_t web_error_status)> load_completed;
  // The page showed a notification (empty: not watched). The runtime shows it as it would
  // (Handled stays FALSE) once the handler returns, so it returns at once.
  std::function<void()> notification_shown;
  // Downloads in progress (empty: not watched), called inside dispatch: the first began
  // (true), or the last has ended (false). Meanwhile the window calls the host's
  // poll_downloads every kDownloadWatchInterval.
  std::function<void(bool running)> downloads_running;
  // A notice of the client's own to the user (a download it stopped, and why), called once
  // for each thing it tells, inside dispatch; in UTF-8.
  std::function<void(const std::string& title, const std::string& body)> tell_user;
  // The client's own question to the user (its words, in UTF-8), put out of the runtime's
  // event (empty: nobody can be asked); `answer` is called later, inside dispatch, with the
  // user's answer, or false when the question went unanswered (the window closed).
  std::function<void(const std::string& text, std::function<void(bool allowed)> answer)> ask_user;
  // The user's answers to those questions, per origin, kept in the data folder across web
  // views and runs (empty: none kept).
  std::shared_ptr<PermissionStore> permissions;
  // The address of the last top-level navigation the runtime marked as the user's
  // (IsUserInitiated), which a download of that address counts as the user's, once.
  std::shared_ptr<std::string> user_navigation = std::make_shared<std::string>();
};

// A web view's downloads (page_downloads.cpp), held by its host.
class PageDownloads {
 public:
  virtual ~PageDownloads() = default;
  // On the window's download timer (inside dispatch): the running downloads are looked at.
  virtual void poll() = 0;
  // The runtime's objects died with its browser process: let go of without a call.
  virtual void abandon() noexcept = 0;
};

// How often a running download is looked at. The margin the core keeps free is at least
// 1 GiB, and each look leaves room for twice what the download wrote since the last: at a
// quarter of a second even a download writing 2 GB/s (more than most disks take) could not
// cross the margin between two looks.
inline constexpr unsigned kDownloadWatchInterval = 250;  // milliseconds

// settings.cpp: the behaviour on ICoreWebView2Settings and the newer settings
// interfaces the runtime has; the first failure is returned.
HRESULT apply_web_view_settings(wv2::ICoreWebView2& web_view, const WebViewBehaviour& behaviour);

// page_scripts.cpp: the runtime adds each script later and reports it to a
// completion handler; `pending` counts the reports still to come, `error` keeps the first
// failure. A document created before a script's report does not get the script.
struct ScriptCompletions {
  std::size_t pending = 0;
  HRESULT error = S_OK;
};
HRESULT add_page_scripts(wv2::ICoreWebView2& web_view, const std::vector<PageScript>& scripts,
                         const std::shared_ptr<ScriptCompletions>& completions);

// page_drops.cpp: unless the window hands dropped files to the page, switches the
// runtime's external drops off, or, on a runtime without ICoreWebView2Controller4, adds the
// page-script guard to `scripts`.
HRESULT keep_external_drops_out(const ComPtr<wv2::ICoreWebView2Controller>& controller,
                                const WebViewBehaviour& behaviour, std::vector<PageScript>& scripts);

// bridge.cpp: the filter for the bridge host and the handlers of both transports.
HRESULT wire_bridge(const ComPtr<wv2::ICoreWebView2>& web_view,
                    const ComPtr<wv2::ICoreWebView2Environment>& environment,
                    const std::shared_ptr<const PageSetup>& page, const Dispatch& dispatch,
                    std::vector<Unsubscribe>& subscriptions);

// page_events.cpp: new windows, downloads and the page's close request; `downloads` gets
// the web view's downloads when the runtime has them.
HRESULT wire_page_events(const ComPtr<wv2::ICoreWebView2>& web_view,
                         const std::shared_ptr<const PageSetup>& page, const Dispatch& dispatch,
                         std::vector<Unsubscribe>& subscriptions, std::shared_ptr<PageDownloads>& downloads);

// page_loads.cpp: the runtime's ContentLoading and NavigationCompleted (top level), to
// page->content_loading and page->load_completed.
HRESULT watch_page_loads(const ComPtr<wv2::ICoreWebView2>& web_view,
                         const std::shared_ptr<const PageSetup>& page, const Dispatch& dispatch,
                         std::vector<Unsubscribe>& subscriptions);

// notifications.cpp: ICoreWebView2_24's NotificationReceived, to page->notification_shown;
// a runtime without it has nothing to watch.
HRESULT watch_notifications(const ComPtr<wv2::ICoreWebView2>& web_view,
                            const std::shared_ptr<const PageSetup>& page, const Dispatch& dispatch,
                            std::vector<Unsubscribe>& subscriptions);

// page_downloads.cpp: downloads within the core's limits on the disk and on bursts, the
// user asked past the few; `downloads_out` gets them, for the window's watch.
HRESULT wire_page_downloads(const ComPtr<wv2::ICoreWebView2_4>& four,
                            const std::shared_ptr<const PageSetup>& page, const Dispatch& dispatch,
                            std::vector<Unsubscribe>& subscriptions,
                            std::shared_ptr<PageDownloads>& downloads_out);

// page_recovery.cpp: the runtime's ProcessFailed event, to page->recover.
HRESULT watch_for_recovery(const ComPtr<wv2::ICoreWebView2>& web_view,
                           const std::shared_ptr<const PageSetup>& page, const Dispatch& dispatch,
                           std::vector<Unsubscribe>& subscriptions);

}  // namespace shell::win32
