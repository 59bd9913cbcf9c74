// The bridge scheme's handler called once from a thread of its own, as soon as the client
// registers it (inside the loop, while the first window is made): a toolkit callback on
// another thread than the loop's. The process must end at the handler's CHECK; if the
// call returns instead, this build ends it with exit code 3.
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstdlib>
#include <thread>

extern "C" {

void __real_webkit_web_context_register_uri_scheme(WebKitWebContext* context, const gchar* scheme,
                                                   WebKitURISchemeRequestCallback callback, gpointer data,
                                                   GDestroyNotify destroy);

void __wrap_webkit_web_context_register_uri_scheme(WebKitWebContext* context, const gchar* scheme,
                                                   WebKitURISchemeRequestCallback callback, gpointer data,
                                                   GDestroyNotify destroy) {
  __real_webkit_web_context_register_uri_scheme(context, scheme, callback, data, destroy);
  // No request: nothing may read it before the thread is checked.
  std::thread([callback, data] { callback(nullptr, data); }).join();
  std::fputs("callback-off-loop: the handler returned on another thread\n", stderr);
  std::fflush(stderr);
  std::_Exit(3);
}
}
