#include "win32/webview2/web_resource_response.hpp"

#include <shlwapi.h>

#include "win32/support/utf16.hpp"

namespace shell::win32 {

HRESULT answer_web_resource_request(wv2::ICoreWebView2Environment& environment,
                                    wv2::ICoreWebView2WebResourceRequestedEventArgs& args, int status,
                                    std::string_view reason, std::string_view headers,
                                    std::string_view body) {
  const auto wide_reason = to_utf16(reason);
  const auto wide_headers = to_utf16(headers);
  if (!wide_reason || !wide_headers) return E_INVALIDARG;
  // SHCreateMemStream copies the bytes.
  const auto* bytes = reinterpret_cast<const BYTE*>(body.data());
  ComPtr<IStream> content = ComPtr<IStream>::adopt(SHCreateMemStream(bytes, static_cast<UINT>(body.size())));
  if (!content) return E_OUTOFMEMORY;
  ComPtr<wv2::ICoreWebView2WebResourceResponse> response;
  HRESULT hr = environment.CreateWebResourceResponse(content.get(), status, wide_reason->c_str(),
                                                     wide_headers->c_str(), response.put());
  if (SUCCEEDED(hr) && !response) hr = E_UNEXPECTED;
  if (FAILED(hr)) return hr;
  return args.put_Response(response.get());
}

}  // namespace shell::win32
