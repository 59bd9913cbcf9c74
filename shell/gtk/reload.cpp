// Every reload the user asks for comes through here, whatever asked for it, so that what a
// reload means can follow what the window shows.
#include "reload.hpp"

#include "failed_loads.hpp"

namespace shell::gtk {

void reload_page(WebKitWebView* view, bool bypass_cache) {
  if (reload_failed_load(view)) return;
  // Either way the reload is a navigation and goes through decide-policy like any other.
  if (bypass_cache) {
    webkit_web_view_reload_bypass_cache(view);
  } else {
    webkit_web_view_reload(view);
  }
}

bool reload_failed_load(WebKitWebView* view) {
  // While the page of ours for a failed load is shown, a reload is an attempt at the failed
  // address now (reloading our page would show it again).
  return retry_failed_load(view);
}

}  // namespace shell::gtk
