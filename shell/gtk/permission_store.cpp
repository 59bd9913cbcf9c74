// The user's answers to the pages' permission requests, kept between runs in a file of the
// web view's data folder (a private context keeps them for the run only). The file is read
// once, when first needed, and written whole after each new answer, atomically (a new file
// renamed over the old), so a crash leaves the old answers or the new ones, never half.
// A file that cannot be read or trusted grants nothing: every permission is asked again, the
// reason goes to standard error, and the file is kept beside as "<name>.damaged" before the
// next answer is saved.
#include "permission_store.hpp"

#include <glib/gstdio.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace shell::gtk {
namespace {

// Far above what any user answers; more is not a store of ours.
constexpr goffset kMaxStoreBytes = goffset{1} << 20;

}  // namespace

PermissionStore::PermissionStore(std::string path) : path_(std::move(path)) {}

WebPermissionAnswers& PermissionStore::answers() {
  if (!loaded_) load();
  return answers_;
}

void PermissionStore::load() {
  loaded_ = true;
  if (path_.empty()) return;
  GStatBuf info{};
  if (g_stat(path_.c_str(), &info) != 0) {
    const int error = errno;
    if (error != ENOENT) distrust(std::strerror(error));
    return;  // none yet: nothing answered
  }
  if (!S_ISREG(info.st_mode)) {
    distrust("not a regular file");
    return;
  }
  if (info.st_size > kMaxStoreBytes) {
    distrust("larger than a store can be");
    return;
  }
  gchar* contents = nullptr;
  gsize length = 0;
  GError* error = nullptr;
  if (g_file_get_contents(path_.c_str(), &contents, &length, &error) == FALSE) {
    distrust(error != nullptr ? error->message : "cannot be read");
    g_clear_error(&error);
    return;
  }
  auto parsed = WebPermissionAnswers::from_text(std::string_view(contents, length));
  g_free(contents);
  if (!parsed) {
    distrust(parsed.error());
    return;
  }
  answers_ = std::move(*parsed);
}

void PermissionStore::distrust(const std::string& why) {
  damaged_ = true;
  (void)std::fprintf(stderr,
                     "Quillory: the remembered permission answers in %s cannot be used (%s); every "
                     "permission will be asked again\n",
                     path_.c_str(), why.c_str());
}

void PermissionStore::remember(const WebPermissionRequest& request, bool allowed) {
  answers().remember(request, allowed);
  if (path_.empty()) return;
  if (damaged_) {
    // Kept for whoever wants to look at it, beside any copy kept before; the new store starts
    // from this run's answers.
    std::string aside = path_ + ".damaged";
    for (int n = 1; g_file_test(aside.c_str(), G_FILE_TEST_EXISTS) != FALSE && n < 100; ++n)
      aside = path_ + ".damaged." + std::to_string(n);
    if (g_rename(path_.c_str(), aside.c_str()) != 0 && errno != ENOENT) {
      const int error = errno;
      (void)std::fprintf(stderr,
                         "Quillory: %s cannot be moved aside (%s); the answer holds for this run only\n",
                         path_.c_str(), std::strerror(error));
      return;
    }
    damaged_ = false;
  }
  const std::string text = answers_.to_text();
  GError* error = nullptr;
  if (g_file_set_contents_full(
          path_.c_str(), text.data(), static_cast<gssize>(text.size()),
          static_cast<GFileSetContentsFlags>(G_FILE_SET_CONTENTS_CONSISTENT | G_FILE_SET_CONTENTS_DURABLE),
          0600, &error) == FALSE) {
    (void)std::fprintf(stderr,
                       "Quillory: the permission answer is not saved (%s); it holds for this run only\n",
                       error != nullptr ? error->message : "unknown error");
    g_clear_error(&error);
  }
}

}  // namespace shell::gtk
