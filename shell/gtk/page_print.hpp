// The page's window.print(), within the core's throttle.
#pragma once

#include <webkit2/webkit2.h>

namespace shell::gtk {

// script_print.cpp: the page's window.print() opens the print dialog as the core's throttle
// says; the user's clicks and keys on the view count as their action for the next one.
void throttle_script_prints(WebKitWebView* view);

}  // namespace shell::gtk
