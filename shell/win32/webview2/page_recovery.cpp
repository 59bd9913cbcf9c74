// The runtime's reports of failed processes, handed to the page's handler. What to do about
// a failure is the window's affair (window_recovery.cpp); the host offers what recovering
// needs (host.hpp).
#include "win32/webview2/page.hpp"

namespace shell::win32 {

HRESULT watch_for_recovery(const ComPtr<wv2::ICoreWebView2>& web_view,
                           const std::shared_ptr<const PageSetup>& page, const Dispatch& dispatch,
                           std::vector<Unsubscribe>& subscriptions) {
  return subscribe<wv2::ICoreWebView2*, wv2::ICoreWebView2ProcessFailedEventArgs*>(
      web_view, &wv2::ICoreWebView2::add_ProcessFailed, &wv2::ICoreWebView2::remove_ProcessFailed,
      subscriptions, dispatch,
      [page](wv2::ICoreWebView2*, wv2::ICoreWebView2ProcessFailedEventArgs* args) -> HRESULT {
        if (args == nullptr) return E_POINTER;
        wv2::COREWEBVIEW2_PROCESS_FAILED_KIND kind{};
        const HRESULT hr = args->get_ProcessFailedKind(&kind);
        if (FAILED(hr)) return hr;
        page->recover(kind);
        return S_OK;
      },
      [](wv2::ICoreWebView2*, wv2::ICoreWebView2ProcessFailedEventArgs*) -> HRESULT { return S_OK; });
}

}  // namespace shell::win32
