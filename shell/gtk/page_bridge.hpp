// The page bridge on WebKitGTK: its address scheme and, per view, its scripts and message
// handlers.
#pragma once

#include <webkit2/webkit2.h>

namespace shell::gtk {

class GtkBackend;

// bridge.cpp: the bridge's address scheme on a web context, and per view its scripts and
// message handlers. The scheme is registered once per context.
void install_bridge_scheme(GtkBackend& backend, WebKitWebContext* context);
WebKitUserContentManager* new_page_content(GtkBackend& backend);
void connect_page_messages(WebKitUserContentManager* content, WebKitWebView* view);

}  // namespace shell::gtk
