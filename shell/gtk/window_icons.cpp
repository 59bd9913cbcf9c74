// The window's icon at every size of the icon group (16 to 256 px), so that the desktop
// picks a sharp one for the title bar, the task switcher and the dock, not a scaled 32 px.
// Decoding the images can wait: the window shows with the 32 px picture, and the others are
// offered once it is on screen.
#include <array>
#include <cstdio>
#include <string_view>

#include "casts.hpp"
#include "native_window.hpp"

namespace shell::gtk {
namespace window_icons {
extern const std::string_view icon_16_png;
extern const std::string_view icon_24_png;
extern const std::string_view icon_32_png;
extern const std::string_view icon_48_png;
extern const std::string_view icon_64_png;
extern const std::string_view icon_256_png;
}  // namespace window_icons

namespace {

GdkPixbuf* decode(std::string_view png) {
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type("png", nullptr);
  if (loader == nullptr) return nullptr;
  GError* error = nullptr;
  GdkPixbuf* pixbuf = nullptr;
  if (gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(png.data()), png.size(), &error) !=
          FALSE &&
      gdk_pixbuf_loader_close(loader, &error) != FALSE) {
    pixbuf = gdk_pixbuf_loader_get_pixbuf(loader);
    if (pixbuf != nullptr) g_object_ref(pixbuf);
  } else {
    (void)gdk_pixbuf_loader_close(loader, nullptr);
  }
  if (error != nullptr) {
    (void)std::fprintf(stderr, "Quillory: a window icon image cannot be read: %s\n", error->message);
    g_error_free(error);
  }
  g_object_unref(loader);
  return pixbuf;
}

gboolean offer_sizes(gpointer data) {
  auto* window = static_cast<GtkWindow*>(data);
  const std::array images{window_icons::icon_16_png, window_icons::icon_24_png, window_icons::icon_32_png,
                          window_icons::icon_48_png, window_icons::icon_64_png, window_icons::icon_256_png};
  GList* list = nullptr;
  for (const std::string_view png : images) {
    if (GdkPixbuf* pixbuf = decode(png)) list = g_list_append(list, pixbuf);
  }
  // Without every size the window keeps the picture it has.
  if (g_list_length(list) == images.size()) gtk_window_set_icon_list(window, list);
  g_list_free_full(list, g_object_unref);
  return G_SOURCE_REMOVE;
}

gboolean on_first_map(GtkWidget* widget, GdkEvent*, gpointer) {
  g_signal_handlers_disconnect_by_func(widget, reinterpret_cast<gpointer>(&on_first_map), nullptr);
  g_idle_add_full(G_PRIORITY_LOW, &offer_sizes, g_object_ref(widget), g_object_unref);
  return FALSE;
}

}  // namespace

void offer_icon_sizes_once_shown(GtkWidget* window) {
  g_signal_connect(window, "map-event", callback(&on_first_map), nullptr);
}

}  // namespace shell::gtk
