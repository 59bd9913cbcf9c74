// The user's reloads of the page, whatever asked for them.
#pragma once

#include <webkit2/webkit2.h>

namespace shell::gtk {

// reload.cpp: the one way the page is reloaded at the user's request.
void reload_page(WebKitWebView* view, bool bypass_cache);
// The user's reload while our page for a failed load is shown, for the reload keys before
// the page sees them (no page of the service is there to see them): true when that page was
// shown and the failed address is tried again (unless an attempt is already loading); false,
// with nothing done, when the view shows anything else.
bool reload_failed_load(WebKitWebView* view);

}  // namespace shell::gtk
