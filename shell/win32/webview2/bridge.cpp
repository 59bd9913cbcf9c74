// The page bridge in the WebView2 runtime. The HTTP transport is the reserved host
// http://quillory-ipc.localhost/: a filter for it, added before the first navigation,
// hands its requests to WebResourceRequested, and the answer is a response made by the
// environment. The message transport is the runtime's web message channel
// (window.chrome.webview.postMessage behind window.ipc); the answer is a script run in the
// page. Both hand the request to the portable bridge.
#include <shlwapi.h>

#include "shell/backend/bridge_transport.hpp"
#include "shell/error.hpp"
#include "win32/support/utf16.hpp"
#include "win32/webview2/page.hpp"
#include "win32/webview2/web_resource_response.hpp"

namespace shell::win32 {
namespace {

// Reads at most the bridge's limit; nullopt says the stream could not be read.
std::optional<BoundedBody> read_body(IStream* stream) {
  BoundedBody body;
  if (stream == nullptr) return body;
  char chunk[16384];
  for (;;) {
    ULONG got = 0;
    const HRESULT hr = stream->Read(chunk, sizeof chunk, &got);
    if (FAILED(hr)) return std::nullopt;
    if (got == 0 || !body.append(std::string_view(chunk, got))) break;
  }
  return body;
}

// The request as the portable bridge takes it; nullopt when the runtime's request cannot
// be read at all.
std::optional<BridgeHttpResponse> serve(const PageSetup& page, wv2::ICoreWebView2WebResourceRequest& request,
                                        std::string_view path) {
  CoTaskString method;
  if (FAILED(request.get_Method(method.put()))) return std::nullopt;
  const auto method_text = to_utf8(method.view());
  if (!method_text) return std::nullopt;

  ComPtr<wv2::ICoreWebView2HttpRequestHeaders> headers;
  if (FAILED(request.get_Headers(headers.put()))) headers.reset();
  const HeaderLookup header = [headers](std::string_view name) -> std::optional<std::string> {
    if (!headers) return std::nullopt;
    const auto wide = to_utf16(name);
    if (!wide) return std::nullopt;
    CoTaskString value;
    if (headers->GetHeader(wide->c_str(), value.put()) != S_OK || value.get() == nullptr) return std::nullopt;
    return to_utf8(value.view());  // a value that is not well-formed text counts as absent
  };

  ComPtr<IStream> content;
  if (FAILED(request.get_Content(content.put()))) return std::nullopt;
  const auto body = read_body(content.get());
  if (!body) return std::nullopt;

  const BridgeHttpRequest http{*method_text, path, header, body->text(), body->too_large()};
  return serve_bridge_request(*page.bridge, http, page.window_label, page.origin_allowed);
}

// The answer's headers as one block, "Name: value" lines joined by '\n'.
std::string header_block(const BridgeHttpResponse& answer) {
  std::string block;
  for (const auto& [name, value] : answer.headers) {
    if (!block.empty()) block += '\n';
    block += name;
    block += ": ";
    block += value;
  }
  return block;
}

// The bridge path of a request the filter let through, with the request; none for anything
// else, which goes its way.
std::optional<std::string> bridge_request(wv2::ICoreWebView2WebResourceRequestedEventArgs& args,
                                          ComPtr<wv2::ICoreWebView2WebResourceRequest>& request) {
  if (FAILED(args.get_Request(request.put())) || !request) return std::nullopt;
  CoTaskString uri;
  if (FAILED(request->get_Uri(uri.put()))) return std::nullopt;
  const auto address = to_utf8(uri.view());
  // Only the bridge host is ours.
  return address ? bridge_request_path(*address, AddressStyle::kHttpHost) : std::nullopt;
}

}  // namespace

HRESULT wire_bridge(const ComPtr<wv2::ICoreWebView2>& web_view,
                    const ComPtr<wv2::ICoreWebView2Environment>& environment,
                    const std::shared_ptr<const PageSetup>& page, const Dispatch& dispatch,
                    std::vector<Unsubscribe>& subscriptions) {
  HRESULT hr = subscribe<wv2::ICoreWebView2*, wv2::ICoreWebView2WebResourceRequestedEventArgs*>(
      web_view, &wv2::ICoreWebView2::add_WebResourceRequested,
      &wv2::ICoreWebView2::remove_WebResourceRequested, subscriptions, dispatch,
      [page, environment](wv2::ICoreWebView2*,
                          wv2::ICoreWebView2WebResourceRequestedEventArgs* args) -> HRESULT {
        if (args == nullptr) return E_POINTER;
        ComPtr<wv2::ICoreWebView2WebResourceRequest> request;
        const auto path = bridge_request(*args, request);
        if (!path) return S_OK;
        auto served = serve(*page, *request, *path);
        const BridgeHttpResponse answer =
            served ? std::move(*served)
                   : BridgeHttpResponse{500, "Internal Server Error", {}, "the request could not be read"};
        return answer_web_resource_request(*environment, *args, answer.status, answer.reason,
                                           header_block(answer), answer.body);
      },
      // Every bridge request is answered, whatever happens while it is looked at.
      [environment](wv2::ICoreWebView2*, wv2::ICoreWebView2WebResourceRequestedEventArgs* args) -> HRESULT {
        if (args == nullptr) return E_POINTER;
        ComPtr<wv2::ICoreWebView2WebResourceRequest> request;
        if (!bridge_request(*args, request)) return S_OK;
        return answer_web_resource_request(*environment, *args, 403, "Forbidden", "", "");
      });
  if (FAILED(hr)) return hr;

  // With ICoreWebView2_22 the filter covers the requests of workers too (a service worker's
  // above all), so nothing but this handler answers the bridge address. The older filter
  // sees documents only; there the page script sends its calls by message while a service
  // worker controls the page.
  const auto filter = to_utf16("http://" + std::string(bridge_names::kAddressName) + ".localhost/*");
  if (!filter) return E_UNEXPECTED;
  if (const auto twenty_two = web_view.query<wv2::ICoreWebView2_22>()) {
    hr = twenty_two->AddWebResourceRequestedFilterWithRequestSourceKinds(
        filter->c_str(), wv2::COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL,
        wv2::COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS_ALL);
  } else {
    hr = web_view->AddWebResourceRequestedFilter(filter->c_str(), wv2::COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL);
  }
  if (FAILED(hr)) return hr;

  return subscribe<wv2::ICoreWebView2*, wv2::ICoreWebView2WebMessageReceivedEventArgs*>(
      web_view, &wv2::ICoreWebView2::add_WebMessageReceived, &wv2::ICoreWebView2::remove_WebMessageReceived,
      subscriptions, dispatch,
      [page](wv2::ICoreWebView2* sender, wv2::ICoreWebView2WebMessageReceivedEventArgs* args) -> HRESULT {
        if (sender == nullptr || args == nullptr) return E_POINTER;
        CoTaskString text;
        // Anything but a string (an object, a number) is not a call.
        if (args->TryGetWebMessageAsString(text.put()) != S_OK || text.get() == nullptr) return S_OK;
        // Refused by its length before it is converted: no UTF-8 text is shorter than the
        // UTF-16 text it comes from.
        if (!message_size_allowed(text.view().size(), page->window_label)) return S_OK;
        CoTaskString source;
        if (FAILED(args->get_Source(source.put()))) return S_OK;
        const auto source_text = to_utf8(source.view());
        const auto message = to_utf8(text.view());
        if (!source_text || !message) return S_OK;
        // The document the message comes from, as the runtime reports it.
        const auto script =
            answer_message(*page->bridge, *message, page->window_label, *source_text, page->document_origin);
        if (!script) return S_OK;
        const auto wide = to_utf16(*script);
        // No completion handler: nothing is done with the script's result, and the notes
        // give no IID for the handler's interface.
        if (wide) sender->ExecuteScript(wide->c_str(), nullptr);
        return S_OK;
      },
      [](wv2::ICoreWebView2* sender, wv2::ICoreWebView2WebMessageReceivedEventArgs* args) -> HRESULT {
        return sender == nullptr || args == nullptr ? E_POINTER : S_OK;
      });
}

}  // namespace shell::win32
