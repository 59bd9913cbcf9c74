// The runtime's reports of how each top-level load went, handed to the page's handlers. What
// to do about a failed one is the window's affair (window_failed_loads.cpp, with the core's
// FailedLoadRetry); frames' loads are not subscribed to.
#include "win32/webview2/page.hpp"

namespace shell::win32 {

HRESULT watch_page_loads(const ComPtr<wv2::ICoreWebView2>& web_view,
                         const std::shared_ptr<const PageSetup>& page, const Dispatch& dispatch,
                         std::vector<Unsubscribe>& subscriptions) {
  HRESULT hr = subscribe<wv2::ICoreWebView2*, wv2::ICoreWebView2ContentLoadingEventArgs*>(
      web_view, &wv2::ICoreWebView2::add_ContentLoading, &wv2::ICoreWebView2::remove_ContentLoading,
      subscriptions, dispatch,
      [page](wv2::ICoreWebView2*, wv2::ICoreWebView2ContentLoadingEventArgs* args) -> HRESULT {
        if (args == nullptr) return E_POINTER;
        BOOL error_page = FALSE;
        UINT64 id = 0;
        HRESULT result = args->get_IsErrorPage(&error_page);
        if (SUCCEEDED(result)) result = args->get_NavigationId(&id);
        if (FAILED(result)) return result;
        page->content_loading(id, error_page != FALSE);
        return S_OK;
      },
      [](wv2::ICoreWebView2*, wv2::ICoreWebView2ContentLoadingEventArgs*) -> HRESULT { return S_OK; });
  if (FAILED(hr)) return hr;
  return subscribe<wv2::ICoreWebView2*, wv2::ICoreWebView2NavigationCompletedEventArgs*>(
      web_view, &wv2::ICoreWebView2::add_NavigationCompleted, &wv2::ICoreWebView2::remove_NavigationCompleted,
      subscriptions, dispatch,
      [page](wv2::ICoreWebView2*, wv2::ICoreWebView2NavigationCompletedEventArgs* args) -> HRESULT {
        if (args == nullptr) return E_POINTER;
        BOOL success = FALSE;
        wv2::COREWEBVIEW2_WEB_ERROR_STATUS status{};
        UINT64 id = 0;
        HRESULT result = args->get_IsSuccess(&success);
        if (SUCCEEDED(result)) result = args->get_WebErrorStatus(&status);
        if (SUCCEEDED(result)) result = args->get_NavigationId(&id);
        if (FAILED(result)) return result;
        page->load_completed(id, success != FALSE, static_cast<std::uint32_t>(status));
        return S_OK;
      },
      [](wv2::ICoreWebView2*, wv2::ICoreWebView2NavigationCompletedEventArgs*) -> HRESULT { return S_OK; });
}

}  // namespace shell::win32
