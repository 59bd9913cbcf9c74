// The find bar of a web view.
#pragma once

#include <webkit2/webkit2.h>

namespace shell::gtk {

// find_bar.cpp: the view's find bar, made on first use.
void open_find_bar(WebKitWebView* view);
// The next or previous match of the bar's text; opens the bar when it has none.
void find_again(WebKitWebView* view, bool forward);

}  // namespace shell::gtk
