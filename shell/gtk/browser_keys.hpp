// The browser's keys and the mouse's back and forward buttons on a web view.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace shell::gtk {

// browser_keys.cpp: the browser's keys and the mouse's back and forward buttons on the view,
// after the page has had its chance to cancel them.
enum class BrowserKey {
  kNone,
  kReload,
  kReloadBypassingCache,
  kFind,
  kFindNext,
  kFindPrevious,
  kPrint,
  kBack,
  kForward,
};
// `latin` is the key's lower-case letter on the first layout group (the keyval itself on a
// Latin layout).
BrowserKey browser_key(guint keyval, guint latin, GdkModifierType state);
void attach_browser_keys(WebKitWebView* view);

}  // namespace shell::gtk
