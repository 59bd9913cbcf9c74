// The client without its page ping, for bench/idle.py: the ping is never attached to the web
// view (the call is replaced at link time), everything else is the client's own.
struct _WebKitWebView;

extern "C" void __wrap__ZN5shell3gtk21ping_page_while_shownEP14_WebKitWebView(_WebKitWebView*) {}
