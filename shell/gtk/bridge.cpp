// The page bridge on WebKitGTK. The HTTP transport is a URI scheme of its own
// (quillory-ipc://localhost/<command>), registered as secure so that https pages may fetch
// it, and CORS-enabled so that the preflight reaches this handler; the message transport is
// a script message handler behind window.ipc. Both hand the request to the portable bridge.
#include "shell/bridge.hpp"

#include <libsoup/soup.h>

#include <memory>
#include <string>
#include <string_view>

#include "backend.hpp"
#include "casts.hpp"
#include "dispatched.hpp"
#include "page_bridge.hpp"
#include "shell/backend/bridge_transport.hpp"
#include "shell/backend/navigation.hpp"
#include "web_view.hpp"

namespace shell::gtk {

namespace page_sources {
extern const std::string_view window_close_js;
}

namespace {

std::string path_of(const char* uri) {
  if (uri == nullptr) return {};
  return bridge_request_path(uri, AddressStyle::kCustomScheme).value_or(std::string());
}

// Reads at most the bridge's limit.
BoundedBody read_body(GInputStream* stream) {
  BoundedBody body;
  if (stream == nullptr) return body;
  char chunk[16384];
  for (;;) {
    gsize got = 0;
    if (g_input_stream_read_all(stream, chunk, sizeof chunk, &got, nullptr, nullptr) == FALSE) break;
    if (!body.append(std::string_view(chunk, got))) break;
    if (got < sizeof chunk) break;
  }
  return body;
}

void finish(WebKitURISchemeRequest* request, const BridgeHttpResponse& answer) {
  GBytes* bytes = g_bytes_new(answer.body.data(), answer.body.size());
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  g_bytes_unref(bytes);
  WebKitURISchemeResponse* response =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(answer.body.size()));
  g_object_unref(stream);
  webkit_uri_scheme_response_set_status(response, static_cast<guint>(answer.status), answer.reason.c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  for (const auto& [name, value] : answer.headers) {
    if (name == "Content-Type") {
      webkit_uri_scheme_response_set_content_type(response, value.c_str());
    }
    soup_message_headers_append(headers, name.c_str(), value.c_str());
  }
  webkit_uri_scheme_response_set_http_headers(response, headers);  // takes the headers
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
}

BridgeHttpResponse forbidden() {
  return BridgeHttpResponse{403, "Forbidden", {}, {}};
}

BridgeHttpResponse bridge_answer(WebKitURISchemeRequest* request, const GtkBackend& backend) {
  WebKitWebView* view = webkit_uri_scheme_request_get_web_view(request);
  const ViewRecord* record = view == nullptr ? nullptr : view_record(view);
  if (record == nullptr) return forbidden();  // not a page of ours
  SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request);
  const HeaderLookup header = [headers](std::string_view name) -> std::optional<std::string> {
    if (headers == nullptr) return std::nullopt;
    const std::string wanted(name);
    const char* value = soup_message_headers_get_one(headers, wanted.c_str());
    if (value == nullptr) return std::nullopt;
    return std::string(value);
  };
  GInputStream* stream = webkit_uri_scheme_request_get_http_body(request);
  const BoundedBody body = read_body(stream);
  if (stream != nullptr) g_object_unref(stream);
  const char* method = webkit_uri_scheme_request_get_http_method(request);
  const std::string path = path_of(webkit_uri_scheme_request_get_uri(request));
  const BridgeHttpRequest http{method == nullptr ? "GET" : method, path, header, body.text(),
                               body.too_large()};
  return serve_bridge_request(backend.bridge(), http, record->label, [record](std::string_view origin) {
    return allows_bridge_origin(record->policy, origin);
  });
}

void on_bridge_request(WebKitURISchemeRequest* request, gpointer data) {
  finish(request, bridge_answer(request, *static_cast<const GtkBackend*>(data)));
}

// Every request is answered, whatever happens while it is looked at.
void refuse_bridge_request(WebKitURISchemeRequest* request, gpointer) {
  finish(request, forbidden());
}

void on_ipc_message(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data) {
  auto* view = static_cast<WebKitWebView*>(data);
  ViewRecord* record = view_record(view);
  if (record == nullptr) return;
  JSCValue* value = webkit_javascript_result_get_js_value(result);
  if (value == nullptr || jsc_value_is_string(value) == FALSE) return;
  // The page's own document, as the engine reports it, is where the message comes from.
  const char* uri = webkit_web_view_get_uri(view);
  if (uri == nullptr) return;
  // The engine's own UTF-8 text, not copied: answer_message refuses it by its length before
  // anything of ours copies or parses it.
  std::unique_ptr<gchar, decltype(&g_free)> text(jsc_value_to_string(value), &g_free);
  const std::string_view message = text == nullptr ? std::string_view() : std::string_view(text.get());
  const auto script = answer_message(
      record->backend->bridge(), message, record->label, uri,
      [record](std::string_view document) { return trusted_bridge_origin(record->policy, document); });
  if (!script) return;
  webkit_web_view_evaluate_javascript(view, script->c_str(), static_cast<gssize>(script->size()), nullptr,
                                      nullptr, nullptr, nullptr, nullptr);
}

void on_close_message(WebKitUserContentManager*, WebKitJavascriptResult*, gpointer data) {
  close_window_of(static_cast<WebKitWebView*>(data));
}

void add_script(WebKitUserContentManager* content, const std::string& source, bool all_frames) {
  // Only documents of https addresses (the only ones the policy lets a view show): never a
  // page of the client's own, such as the one for a failed load.
  static const char* const kDocuments[] = {"https://*/*", nullptr};
  WebKitUserScript* script = webkit_user_script_new(
      source.c_str(),
      all_frames ? WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES : WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, kDocuments, nullptr);
  webkit_user_content_manager_add_script(content, script);
  webkit_user_script_unref(script);
}

}  // namespace

void install_bridge_scheme(GtkBackend& backend, WebKitWebContext* context) {
  const std::string scheme(bridge_names::kAddressName);
  webkit_web_context_register_uri_scheme(
      context, scheme.c_str(), dispatched<&on_bridge_request, &refuse_bridge_request>(), &backend, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
}

WebKitUserContentManager* new_page_content(GtkBackend& backend) {
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  // The message handlers exist before the scripts run, so window.ipc finds its channel.
  webkit_user_content_manager_register_script_message_handler(
      content, std::string(bridge_names::kMessageHandler).c_str());
  webkit_user_content_manager_register_script_message_handler(
      content, std::string(bridge_names::kCloseHandler).c_str());
  for (const PageScript& script : page_scripts(backend.bridge_key(), backend.context().config.app.security,
                                               AddressStyle::kCustomScheme)) {
    add_script(content, script.source, script.all_frames);
  }
  add_script(content, std::string(page_sources::window_close_js), false);
  return content;
}

void connect_page_messages(WebKitUserContentManager* content, WebKitWebView* view) {
  const std::string ipc = "script-message-received::" + std::string(bridge_names::kMessageHandler);
  const std::string close = "script-message-received::" + std::string(bridge_names::kCloseHandler);
  // Tied to the view: the handlers go when it does.
  g_signal_connect_object(content, ipc.c_str(), callback(dispatched<&on_ipc_message>()), view,
                          GConnectFlags{});
  g_signal_connect_object(content, close.c_str(), callback(&on_close_message), view, GConnectFlags{});
}

}  // namespace shell::gtk
