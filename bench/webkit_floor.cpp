// The floor of the start-up harness: the least a WebKitGTK program does to show an address
// in a window (the default web context, no settings, no handlers). The client is measured
// against it in the same display, namespace and trust store.
//
//   webkit-floor URL [WIDTH HEIGHT]
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstdlib>

namespace {

// GLib's instance casts are C casts; this keeps the conversion in one place.
template <class To, class From>
To* as(From* object) {
  return reinterpret_cast<To*>(object);
}

}  // namespace

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  if (argc != 2 && argc != 4) {
    std::fprintf(stderr, "usage: webkit-floor URL [WIDTH HEIGHT]\n");
    return 2;
  }
  const int width = argc == 4 ? std::atoi(argv[2]) : 1180;
  const int height = argc == 4 ? std::atoi(argv[3]) : 820;

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(as<GtkWindow>(window), width, height);
  GtkWidget* view = webkit_web_view_new();
  gtk_container_add(as<GtkContainer>(window), view);
  g_signal_connect(window, "destroy", reinterpret_cast<GCallback>(&gtk_main_quit), nullptr);
  webkit_web_view_load_uri(as<WebKitWebView>(view), argv[1]);
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
