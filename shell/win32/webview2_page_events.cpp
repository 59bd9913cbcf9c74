// What the page may ask of the host besides bridge calls: new windows open nothing,
// downloads go ahead to the runtime's proposed path without its download interface, and a
// page's request to close its window closes it.
#include "webview2_page.hpp"

namespace shell::win32 {

using namespace wv2;

HRESULT wire_page_events(const ComPtr<ICoreWebView2>& web_view, const std::shared_ptr<const PageSetup>& page,
                         std::vector<Unsubscribe>& subscriptions) {
  // Marking a request handled calls nothing of the application and cannot fail it, so it
  // is done even while the loop is stopping: no window may open then either.
  const auto on_new_window = make_handler<ICoreWebView2NewWindowRequestedEventHandler, ICoreWebView2*,
                                          ICoreWebView2NewWindowRequestedEventArgs*>(
      [](ICoreWebView2*, ICoreWebView2NewWindowRequestedEventArgs* args) -> HRESULT {
        if (args == nullptr) return E_POINTER;
        return args->put_Handled(TRUE);  // with no new window: the page gets none
      });
  EventRegistrationToken new_window_token{};
  HRESULT hr = web_view->add_NewWindowRequested(on_new_window.get(), &new_window_token);
  if (FAILED(hr)) return hr;
  subscriptions.push_back(
      [web_view, new_window_token] { web_view->remove_NewWindowRequested(new_window_token); });

  const auto on_close =
      make_handler<ICoreWebView2WindowCloseRequestedEventHandler, ICoreWebView2*, IUnknown*>(
          [page](ICoreWebView2*, IUnknown*) -> HRESULT {
            page->guard([&] { page->close_window(); });
            return S_OK;
          });
  EventRegistrationToken close_token{};
  hr = web_view->add_WindowCloseRequested(on_close.get(), &close_token);
  if (FAILED(hr)) return hr;
  subscriptions.push_back([web_view, close_token] { web_view->remove_WindowCloseRequested(close_token); });

  // Downloads came with ICoreWebView2_4; an older runtime shows its own interface.
  const auto four = web_view.query<ICoreWebView2_4>();
  if (!four) return S_OK;
  const auto on_download = make_handler<ICoreWebView2DownloadStartingEventHandler, ICoreWebView2*,
                                        ICoreWebView2DownloadStartingEventArgs*>(
      [](ICoreWebView2*, ICoreWebView2DownloadStartingEventArgs* args) -> HRESULT {
        if (args == nullptr) return E_POINTER;
        // Handled: the runtime's download interface stays hidden; the download itself goes
        // ahead (not cancelled) to the path the runtime proposed (left as it is).
        return args->put_Handled(TRUE);
      });
  EventRegistrationToken download_token{};
  hr = four->add_DownloadStarting(on_download.get(), &download_token);
  if (FAILED(hr)) return hr;
  subscriptions.push_back([four, download_token] { four->remove_DownloadStarting(download_token); });
  return S_OK;
}

}  // namespace shell::win32
