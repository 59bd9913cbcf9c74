// The permission store's file (shell/backend/permission_store.hpp, which has the rules)
// through GLib: read whole, renamed aside, and written with GLib's consistent and durable
// replacement (a new file renamed over the old), readable by the user only.
#include "permission_store.hpp"

#include <glib/gstdio.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

namespace shell::gtk {
namespace {

class GlibStoreFile final : public PermissionStoreFile {
 public:
  base::expected<std::optional<std::string>, std::string> read(const std::string& path,
                                                               std::size_t limit) override {
    GStatBuf info{};
    if (g_stat(path.c_str(), &info) != 0) {
      const int error = errno;
      if (error == ENOENT) return std::optional<std::string>();
      return base::unexpected(std::string(std::strerror(error)));
    }
    if (!S_ISREG(info.st_mode)) return base::unexpected(std::string("not a regular file"));
    if (static_cast<std::size_t>(info.st_size) > limit)
      return base::unexpected(std::string("larger than a store can be"));
    gchar* contents = nullptr;
    gsize length = 0;
    GError* error = nullptr;
    if (g_file_get_contents(path.c_str(), &contents, &length, &error) == FALSE) {
      std::string why = error != nullptr ? error->message : "cannot be read";
      g_clear_error(&error);
      return base::unexpected(std::move(why));
    }
    std::string text(contents, length);
    g_free(contents);
    return std::optional<std::string>(std::move(text));
  }

  bool exists(const std::string& path) override {
    return g_file_test(path.c_str(), G_FILE_TEST_EXISTS) != FALSE;
  }

  base::expected<void, std::string> move(const std::string& from, const std::string& to) override {
    if (g_rename(from.c_str(), to.c_str()) != 0 && errno != ENOENT)
      return base::unexpected(std::string(std::strerror(errno)));
    return {};
  }

  base::expected<void, std::string> replace(const std::string& path, const std::string& text) override {
    GError* error = nullptr;
    if (g_file_set_contents_full(
            path.c_str(), text.data(), static_cast<gssize>(text.size()),
            static_cast<GFileSetContentsFlags>(G_FILE_SET_CONTENTS_CONSISTENT | G_FILE_SET_CONTENTS_DURABLE),
            0600, &error) == FALSE) {
      std::string why = error != nullptr ? error->message : "unknown error";
      g_clear_error(&error);
      return base::unexpected(std::move(why));
    }
    return {};
  }
};

}  // namespace

std::unique_ptr<PermissionStoreFile> permission_store_file() {
  return std::make_unique<GlibStoreFile>();
}

}  // namespace shell::gtk
