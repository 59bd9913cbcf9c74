// The runtime's reports of failed processes, and what the host offers for recovering from
// them: the address the web view shows, a navigation to another, and letting go of a web
// view whose browser process is gone. What to do about a failure is the window's affair
// (window_recovery.cpp).
#include "win32/utf16.hpp"
#include "win32/webview2/host.hpp"

namespace shell::win32 {

using namespace wv2;

HRESULT watch_process_failures(const ComPtr<ICoreWebView2>& web_view,
                               const std::shared_ptr<const PageSetup>& page,
                               std::vector<Unsubscribe>& subscriptions) {
  return subscribe<ICoreWebView2*, ICoreWebView2ProcessFailedEventArgs*>(
      web_view, &ICoreWebView2::add_ProcessFailed, &ICoreWebView2::remove_ProcessFailed, subscriptions,
      [page](ICoreWebView2*, ICoreWebView2ProcessFailedEventArgs* args) -> HRESULT {
        if (args == nullptr) return E_POINTER;
        COREWEBVIEW2_PROCESS_FAILED_KIND kind{};
        const HRESULT hr = args->get_ProcessFailedKind(&kind);
        if (FAILED(hr)) return hr;
        page->dispatch([&] { page->process_failed(kind); });
        return S_OK;
      });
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

void WebView2Host::abandon() noexcept {
  // The runtime closed the web view with its browser process and let go of our handlers;
  // its objects answer nothing any more, so they are only released.
  subscriptions_.clear();
  web_view_.reset();
  controller_.reset();
}

}  // namespace shell::win32
