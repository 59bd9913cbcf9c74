// The page scripts, registered to run in every new document before the page's own.
#include "win32/support/utf16.hpp"
#include "win32/webview2/page.hpp"

namespace shell::win32 {

HRESULT add_page_scripts(wv2::ICoreWebView2& web_view, const std::vector<PageScript>& scripts,
                         const std::shared_ptr<ScriptCompletions>& completions) {
  for (const PageScript& script : scripts) {
    const auto source = to_utf16(script.source);
    if (!source) return E_INVALIDARG;
    // The runtime adds the script in the browser process and only then reports it; the
    // caller waits for every report before the first navigation. (The runtime also runs the
    // scripts in frames; the bridge scripts keep to the top-level document.)
    const auto handler =
        make_handler<wv2::ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler, HRESULT, LPCWSTR>(
            [completions](HRESULT code, LPCWSTR) {
              if (completions->pending > 0) --completions->pending;
              if (FAILED(code) && SUCCEEDED(completions->error)) completions->error = code;
              return S_OK;
            });
    ++completions->pending;
    const HRESULT hr = web_view.AddScriptToExecuteOnDocumentCreated(source->c_str(), handler.get());
    if (FAILED(hr)) {
      --completions->pending;  // a refused call reports nothing
      return hr;
    }
  }
  return S_OK;
}

}  // namespace shell::win32
