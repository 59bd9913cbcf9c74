// Every reload the user asks for comes through here, whatever asked for it, so that what a
// reload means can follow what the window shows.
#include "backend.hpp"

namespace shell::gtk {

void reload_page(WebKitWebView* view, bool bypass_cache) {
  // Either way the reload is a navigation and goes through decide-policy like any other.
  if (bypass_cache) {
    webkit_web_view_reload_bypass_cache(view);
  } else {
    webkit_web_view_reload(view);
  }
}

}  // namespace shell::gtk
