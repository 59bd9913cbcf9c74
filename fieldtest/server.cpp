// The test server: the field test's pages under https://www.<domain>/, answered from the
// web view's WebResourceRequested, so that no network or certificate is needed and the
// product's navigation policy sees the service's real names. The pages' reports come back
// as POSTs to /fieldtest/report/<name>. Addresses the product must refuse (a foreign host,
// plain http) are served too, so that a build that wrongly allows them visibly lands there.
#include <shlwapi.h>

#include <string_view>

#include "base/percent.hpp"
#include "fieldtest.hpp"
#include "url/url.hpp"
#include "win32/support/utf16.hpp"
#include "win32/webview2/web_resource_response.hpp"

namespace fieldtest {
namespace pages {
extern const std::string_view login_html, common_js, page_html, bridge_html, hostile_html, hostile_rows_js,
    window_open_html, download_html, title_html, zoom_html, close_html, select_html;
}  // namespace pages

namespace {

using shell::win32::answer_web_resource_request;
using shell::win32::CoTaskString;
using shell::win32::make_handler;
using shell::win32::to_utf16;
using shell::win32::to_utf8;
using wv2::COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL;
using wv2::ICoreWebView2;
using wv2::ICoreWebView2WebResourceRequest;
using wv2::ICoreWebView2WebResourceRequestedEventArgs;
using wv2::ICoreWebView2WebResourceRequestedEventHandler;

// A foreign host of a reserved top-level domain: it never resolves, so only this server answers it.
constexpr std::string_view kForeignHost = "quillory-fieldtest.example";
constexpr std::size_t kMaxReportBytes = std::size_t{32} << 20;

struct Answer {
  int status = 404;
  std::string reason = "Not Found";
  std::string headers = "Content-Type: text/plain; charset=utf-8";
  std::string body = "not a page of the field test";
};

Answer page(std::string_view type, std::string_view body) {
  return Answer{200, "OK", "Content-Type: " + std::string(type) + "\nCache-Control: no-store",
                std::string(body)};
}

std::optional<std::string> read_all(IStream* stream) {
  std::string body;
  if (stream == nullptr) return body;
  char chunk[65536];
  for (;;) {
    ULONG got = 0;
    if (FAILED(stream->Read(chunk, sizeof chunk, &got))) return std::nullopt;
    if (got == 0) return body;
    if (body.size() + got > kMaxReportBytes) return std::nullopt;
    body.append(chunk, got);
  }
}

Answer serve(Context& context, const url::Url& address, std::string_view method,
             ICoreWebView2WebResourceRequest& request) {
  const std::string host(address.hostname());
  const std::string path(address.pathname());
  context.requested.push_back(std::string(address.protocol()) + "//" + host + path +
                              std::string(address.search()));
  if (address.protocol() != "https:" || (host != context.www_host && host != context.apex_host)) {
    return page("text/html; charset=utf-8", pages::page_html);
  }
  if (host == context.apex_host || path == "/fieldtest/page.html")
    return page("text/html; charset=utf-8", pages::page_html);
  if (path == "/login") return page("text/html; charset=utf-8", pages::login_html);
  constexpr std::string_view kReport = "/fieldtest/report/";
  if (path.rfind(kReport, 0) == 0 && method == "POST") {
    ComPtr<IStream> content;
    if (FAILED(request.get_Content(content.put())))
      return Answer{500, "Internal Server Error", "", "unreadable"};
    auto body = read_all(content.get());
    if (!body) return Answer{500, "Internal Server Error", "", "unreadable"};
    context.reports[base::percent_decode(std::string_view(path).substr(kReport.size()))] = std::move(*body);
    return Answer{204, "No Content", "Cache-Control: no-store", ""};
  }
  constexpr std::string_view kFiles = "/fieldtest/files/";
  if (path.rfind(kFiles, 0) == 0) {
    const std::string name = base::percent_decode(std::string_view(path).substr(kFiles.size()));
    return Answer{
        200, "OK",
        "Content-Type: application/octet-stream\nContent-Disposition: attachment; filename=\"" + name + "\"",
        "Quillory field test download\r\n"};
  }
  if (path == "/fieldtest/redirect") {
    return Answer{302, "Found",
                  "Location: https://" + std::string(kForeignHost) + "/redirected\nCache-Control: no-store",
                  ""};
  }
  static const std::map<std::string, std::pair<std::string_view, const std::string_view*>, std::less<>>
      kPages = {
          {"/fieldtest/common.js", {"text/javascript; charset=utf-8", &pages::common_js}},
          {"/fieldtest/hostile_rows.js", {"text/javascript; charset=utf-8", &pages::hostile_rows_js}},
          {"/fieldtest/bridge.html", {"text/html; charset=utf-8", &pages::bridge_html}},
          {"/fieldtest/hostile.html", {"text/html; charset=utf-8", &pages::hostile_html}},
          {"/fieldtest/window_open.html", {"text/html; charset=utf-8", &pages::window_open_html}},
          {"/fieldtest/popup.html", {"text/html; charset=utf-8", &pages::page_html}},
          {"/fieldtest/download.html", {"text/html; charset=utf-8", &pages::download_html}},
          {"/fieldtest/title.html", {"text/html; charset=utf-8", &pages::title_html}},
          {"/fieldtest/zoom.html", {"text/html; charset=utf-8", &pages::zoom_html}},
          {"/fieldtest/close.html", {"text/html; charset=utf-8", &pages::close_html}},
          {"/fieldtest/select.html", {"text/html; charset=utf-8", &pages::select_html}},
      };
  if (const auto it = kPages.find(path); it != kPages.end())
    return page(it->second.first, *it->second.second);
  return Answer{};
}

}  // namespace

HRESULT attach_test_server(Context& context, EventRegistrationToken& token) {
  Context* shared = &context;
  const auto handler = make_handler<ICoreWebView2WebResourceRequestedEventHandler, ICoreWebView2*,
                                    ICoreWebView2WebResourceRequestedEventArgs*>(
      [shared](ICoreWebView2*, ICoreWebView2WebResourceRequestedEventArgs* args) -> HRESULT {
        if (args == nullptr) return E_POINTER;
        try {
          ComPtr<ICoreWebView2WebResourceRequest> request;
          if (FAILED(args->get_Request(request.put())) || !request) return S_OK;
          CoTaskString uri;
          CoTaskString method;
          if (FAILED(request->get_Uri(uri.put())) || FAILED(request->get_Method(method.put()))) return S_OK;
          const auto text = to_utf8(uri.view());
          const auto method_text = to_utf8(method.view());
          if (!text || !method_text) return S_OK;
          const auto address = url::parse(*text);
          if (!address) return S_OK;
          const std::string host(address->hostname());
          // Only our own hosts: the bridge's requests are the product's.
          if (host != shared->www_host && host != shared->apex_host && host != kForeignHost) return S_OK;
          const Answer answer = serve(*shared, *address, *method_text, *request);
          return answer_web_resource_request(*shared->environment, *args, answer.status, answer.reason,
                                             answer.headers, answer.body);
        } catch (...) {
          return E_FAIL;
        }
      });
  HRESULT hr = context.web_view->add_WebResourceRequested(handler.get(), &token);
  if (FAILED(hr)) return hr;
  for (const std::string& host : {context.www_host, context.apex_host, std::string(kForeignHost)}) {
    for (const char* scheme : {"https://", "http://"}) {
      const auto filter = to_utf16(scheme + host + "/*");
      if (!filter) return E_INVALIDARG;  // a host name that is not well-formed text
      hr = context.web_view->AddWebResourceRequestedFilter(filter->c_str(),
                                                           COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL);
      if (FAILED(hr)) return hr;
    }
  }
  return S_OK;
}

}  // namespace fieldtest
