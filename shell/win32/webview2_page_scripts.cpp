// The page scripts, registered to run in every new document before the page's own.
#include "utf16.hpp"
#include "webview2_page.hpp"

namespace shell::win32 {

HRESULT add_page_scripts(wv2::ICoreWebView2& web_view, const std::vector<PageScript>& scripts) {
  for (const PageScript& script : scripts) {
    const auto source = to_utf16(script.source);
    if (!source) return E_INVALIDARG;
    // No completion handler: the platform notes give no IID for its interface, and none is
    // needed. The runtime carries out the web view's calls in the order they are made, so
    // scripts added before the first Navigate apply to the first document. (The runtime
    // also runs them in frames; the bridge scripts keep to the top-level document.)
    const HRESULT hr = web_view.AddScriptToExecuteOnDocumentCreated(source->c_str(), nullptr);
    if (FAILED(hr)) return hr;
  }
  return S_OK;
}

}  // namespace shell::win32
