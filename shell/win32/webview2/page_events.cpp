// What the page may ask of the host besides bridge calls: new windows open nothing,
// downloads go as page_downloads.cpp decides, and a page's request to close its window
// closes it.
#include "win32/webview2/page.hpp"

namespace shell::win32 {

HRESULT wire_page_events(const ComPtr<wv2::ICoreWebView2>& web_view,
                         const std::shared_ptr<const PageSetup>& page, const Dispatch& dispatch,
                         std::vector<Unsubscribe>& subscriptions, std::shared_ptr<PageDownloads>& downloads) {
  // Marking a request handled calls nothing of the application and cannot fail it, so it
  // is done even while the loop is stopping: no window may open then either.
  const auto no_window = [](wv2::ICoreWebView2*,
                            wv2::ICoreWebView2NewWindowRequestedEventArgs* args) -> HRESULT {
    if (args == nullptr) return E_POINTER;
    return args->put_Handled(TRUE);  // with no new window: the page gets none
  };
  HRESULT hr = subscribe<wv2::ICoreWebView2*, wv2::ICoreWebView2NewWindowRequestedEventArgs*>(
      web_view, &wv2::ICoreWebView2::add_NewWindowRequested, &wv2::ICoreWebView2::remove_NewWindowRequested,
      subscriptions, dispatch, no_window, no_window);
  if (FAILED(hr)) return hr;

  hr = subscribe<wv2::ICoreWebView2*, IUnknown*>(
      web_view, &wv2::ICoreWebView2::add_WindowCloseRequested,
      &wv2::ICoreWebView2::remove_WindowCloseRequested, subscriptions, dispatch,
      [page](wv2::ICoreWebView2*, IUnknown*) -> HRESULT {
        page->close_window();
        return S_OK;
      },
      [](wv2::ICoreWebView2*, IUnknown*) -> HRESULT { return S_OK; });
  if (FAILED(hr)) return hr;

  // Downloads came with ICoreWebView2_4; an older runtime shows its own interface.
  const auto four = web_view.query<wv2::ICoreWebView2_4>();
  if (!four) return S_OK;
  return wire_page_downloads(four, page, dispatch, subscriptions, downloads);
}

}  // namespace shell::win32
