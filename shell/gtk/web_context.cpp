// Where a web view keeps its data: the per-user data folder ($XDG_DATA_HOME, or
// ~/.local/share) joined with the application identifier, so sign-ins outlive the run. The
// engine's cache is not data: it goes under the user's cache folder ($XDG_CACHE_HOME, or
// ~/.cache), where cleaners and backups expect it.
#include "web_context.hpp"

#include <cerrno>
#include <cstring>

namespace shell::gtk {
namespace {

std::string join(std::string_view base, std::string_view leaf) {
  std::string path(base);
  if (!path.empty() && path.back() != '/') path += '/';
  path += leaf;
  return path;
}

}  // namespace

Result<std::string> web_view_data_folder(std::string_view identifier, const WindowSettings& settings) {
  const std::string user_data = g_get_user_data_dir();
  std::string folder;
  if (settings.dataDirectory && g_path_is_absolute(settings.dataDirectory->c_str())) {
    folder = *settings.dataDirectory;
  } else if (settings.dataDirectory) {
    folder = join(join(user_data, identifier), *settings.dataDirectory);
  } else {
    folder = join(user_data, identifier);
  }
  if (g_mkdir_with_parents(folder.c_str(), 0700) != 0) {
    const int error = errno;
    return base::unexpected(
        PlatformError{PlatformError::Kind::kDataFolder, folder + ": " + std::strerror(error)});
  }
  return folder;
}

namespace {

void apply_proxy(WebKitWebsiteDataManager* manager, const WindowSettings& settings) {
  if (!settings.proxyUrl) return;
  const std::string proxy = settings.proxyUrl->href();
  WebKitNetworkProxySettings* proxy_settings = webkit_network_proxy_settings_new(proxy.c_str(), nullptr);
  webkit_website_data_manager_set_network_proxy_settings(manager, WEBKIT_NETWORK_PROXY_MODE_CUSTOM,
                                                         proxy_settings);
  webkit_network_proxy_settings_free(proxy_settings);
}

}  // namespace

std::string web_view_cache_folder(std::string_view identifier, const std::string& data_folder,
                                  std::string_view default_data_folder) {
  // GLib has already checked the variable: an unset, empty or relative one means ~/.cache.
  std::string base = join(g_get_user_cache_dir(), identifier);
  if (data_folder == default_data_folder) return base;
  // A window with a data folder of its own keeps its cache apart too.
  gchar* digest = g_compute_checksum_for_string(G_CHECKSUM_SHA256, data_folder.c_str(), -1);
  std::string folder = join(join(base, "folders"), std::string(digest, 16));
  g_free(digest);
  return folder;
}

Result<WebKitWebContext*> new_web_context(const std::string& data_folder, const std::string& cache_folder,
                                          const WindowSettings& settings) {
  WebKitWebsiteDataManager* manager = webkit_website_data_manager_new(
      "base-data-directory", data_folder.c_str(), "base-cache-directory", cache_folder.c_str(), nullptr);
  if (manager == nullptr) {
    return base::unexpected(
        PlatformError{PlatformError::Kind::kWebView, "no website data manager for " + data_folder});
  }
  // Cookies in a database of their own: the service's session survives a restart.
  const std::string cookies = join(data_folder, "cookies.sqlite");
  webkit_cookie_manager_set_persistent_storage(webkit_website_data_manager_get_cookie_manager(manager),
                                               cookies.c_str(), WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
  apply_proxy(manager, settings);
  WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(manager);
  g_object_unref(manager);
  return context;
}

WebKitWebContext* new_private_web_context(const WindowSettings& settings) {
  WebKitWebContext* context = webkit_web_context_new_ephemeral();
  apply_proxy(webkit_web_context_get_website_data_manager(context), settings);
  return context;
}

}  // namespace shell::gtk
