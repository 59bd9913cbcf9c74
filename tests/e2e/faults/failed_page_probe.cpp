// Looks inside the client's own page for a failed load, as a page script of it would: once the
// page has loaded, one line on standard error with what a script finds there.
#include <webkit2/webkit2.h>

#include <cstdio>

extern "C" void __real_webkit_web_view_load_alternate_html(WebKitWebView* view, const gchar* content,
                                                           const gchar* content_uri, const gchar* base_uri);

namespace {

constexpr const char* kLook =
    "JSON.stringify({"
    "  address: location.href,"
    "  ipc: typeof window.ipc,"
    "  bridge: typeof window.__QUILLORY_BRIDGE__,"
    "  next: (document.getElementById('next') || {}).textContent,"
    "})";

void on_looked(GObject* view, GAsyncResult* result, gpointer) {
  GError* error = nullptr;
  JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, &error);
  if (value == nullptr) {
    std::fprintf(stderr, "failed-page-probe: error %s\n", error == nullptr ? "" : error->message);
    if (error != nullptr) g_error_free(error);
    return;
  }
  gchar* text = jsc_value_to_string(value);
  std::fprintf(stderr, "failed-page-probe: %s\n", text);
  std::fflush(stderr);
  g_free(text);
  g_object_unref(value);
}

// The page's own load: the one that starts after the failed load has been reported.
void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
  auto* started = static_cast<bool*>(data);
  if (event == WEBKIT_LOAD_STARTED) *started = true;
  if (event != WEBKIT_LOAD_FINISHED || !*started) return;
  g_signal_handlers_disconnect_by_data(view, data);
  delete started;
  webkit_web_view_evaluate_javascript(view, kLook, -1, nullptr, nullptr, nullptr, &on_looked, nullptr);
}

}  // namespace

extern "C" void __wrap_webkit_web_view_load_alternate_html(WebKitWebView* view, const gchar* content,
                                                           const gchar* content_uri, const gchar* base_uri) {
  __real_webkit_web_view_load_alternate_html(view, content, content_uri, base_uri);
  g_signal_connect(view, "load-changed", G_CALLBACK(&on_load_changed), new bool(false));
}
