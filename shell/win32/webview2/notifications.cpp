// A notification the page shows (ICoreWebView2_24), handed to the page's handler. The
// runtime blocks the page's script until the handler returns and then shows the notification
// itself (Handled is never set), so the handler only tells the window and returns.
#include "win32/webview2/page.hpp"

namespace shell::win32 {

HRESULT watch_notifications(const ComPtr<wv2::ICoreWebView2>& web_view,
                            const std::shared_ptr<const PageSetup>& page, const Dispatch& dispatch,
                            std::vector<Unsubscribe>& subscriptions) {
  const auto twenty_four = web_view.query<wv2::ICoreWebView2_24>();
  if (!twenty_four) return S_OK;  // an older runtime: its notifications show, nothing more
  return subscribe<wv2::ICoreWebView2*, wv2::ICoreWebView2NotificationReceivedEventArgs*>(
      twenty_four, &wv2::ICoreWebView2_24::add_NotificationReceived,
      &wv2::ICoreWebView2_24::remove_NotificationReceived, subscriptions, dispatch,
      [page](wv2::ICoreWebView2*, wv2::ICoreWebView2NotificationReceivedEventArgs*) -> HRESULT {
        page->notification_shown();
        return S_OK;
      },
      [](wv2::ICoreWebView2*, wv2::ICoreWebView2NotificationReceivedEventArgs*) -> HRESULT { return S_OK; });
}

}  // namespace shell::win32
