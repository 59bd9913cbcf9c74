// Files dropped from outside onto the web view belong to the host, not to the page. The
// runtime's own switch (ICoreWebView2Controller4::put_AllowExternalDrop) keeps them out of
// every document; a runtime without it gets the page-script guard instead.
#include "win32/webview2/page.hpp"

namespace shell::win32 {

HRESULT keep_external_drops_out(const ComPtr<wv2::ICoreWebView2Controller>& controller,
                                const WebViewBehaviour& behaviour, std::vector<PageScript>& scripts) {
  if (behaviour.allow_external_drop) return S_OK;  // the window hands drops to the page
  if (const auto four = controller.query<wv2::ICoreWebView2Controller4>())
    return four->put_AllowExternalDrop(FALSE);
  // An older runtime: the guard stops drag events that carry files in every frame.
  scripts.push_back(external_drop_guard_script());
  return S_OK;
}

}  // namespace shell::win32
