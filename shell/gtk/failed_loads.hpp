// Top-level loads the network failed: a page of ours in their place, and attempts again.
#pragma once

#include <webkit2/webkit2.h>

#include <string_view>

namespace shell::gtk {

// failed_loads.cpp: a top-level load the network failed shows a page of ours and is tried
// again by itself. retry_failed_load is the user's reload's way (reload.cpp alone calls it):
// true when a failed load was shown (and is now tried again, unless an attempt is already
// loading).
void watch_failed_loads(WebKitWebView* view);
bool retry_failed_load(WebKitWebView* view);
// Whether the failed load of `failed` sent a form: the last navigation the policy let through
// was a POST of that very address. Such a load is never sent again by itself.
bool sent_a_form(std::string_view method, std::string_view address, std::string_view failed) noexcept;

}  // namespace shell::gtk
