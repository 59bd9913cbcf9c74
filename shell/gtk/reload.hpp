// The user's reloads of the page, whatever asked for them.
#pragma once

#include <webkit2/webkit2.h>

namespace shell::gtk {

// reload.cpp: the one way the page is reloaded at the user's request.
void reload_page(WebKitWebView* view, bool bypass_cache);

}  // namespace shell::gtk
