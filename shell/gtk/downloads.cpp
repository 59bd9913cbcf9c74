// Downloads: every one goes ahead, with no prompt and no download interface, into the
// user's download folder under the name the engine suggests (made safe), made unique when
// taken.
#include <sys/stat.h>

#include <string>

#include "backend.hpp"

namespace shell::gtk {
namespace {

std::string without_trailing_slashes(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

// The user's download folder: the configured XDG one, else ~/Downloads as browsers do. Never
// the home folder itself (an unset folder, or one set to $HOME, which the XDG rules read
// as "none").
std::string download_folder() {
  const std::string home = without_trailing_slashes(g_get_home_dir());
  const char* configured = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD);
  if (configured != nullptr && *configured == '/') {
    std::string folder = without_trailing_slashes(configured);
    if (folder != home && folder != "/") return folder;
  }
  return home + "/Downloads";
}

// The suggested name without any folder part, control characters or leading dots (no
// hidden files), and never empty.
std::string safe_name(const char* suggested) {
  std::string name = suggested == nullptr ? "" : suggested;
  if (const auto slash = name.find_last_of('/'); slash != std::string::npos) name.erase(0, slash + 1);
  for (char& c : name) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '_';
  }
  name.erase(0, name.find_first_not_of('.'));  // all of it when only dots
  if (name.empty()) name = "download";
  return name;
}

bool exists(const std::string& path) {
  struct stat info {};
  return lstat(path.c_str(), &info) == 0;
}

// "name.ext", then "name (1).ext", "name (2).ext" ...
std::string unique_path(const std::string& folder, const std::string& name) {
  std::string base = folder + "/" + name;
  if (!exists(base)) return base;
  const auto dot = name.find_last_of('.');
  const bool has_extension = dot != std::string::npos && dot != 0;
  const std::string stem = has_extension ? name.substr(0, dot) : name;
  const std::string extension = has_extension ? name.substr(dot) : "";
  const std::string numbered = folder + "/" + stem + " (";
  for (unsigned n = 1;; ++n) {
    std::string candidate = numbered;
    candidate.append(std::to_string(n)).append(")").append(extension);
    if (!exists(candidate)) return candidate;
  }
}

gboolean on_decide_destination(WebKitDownload* download, const gchar* suggested, gpointer) {
  const std::string folder = download_folder();
  g_mkdir_with_parents(folder.c_str(), 0700);
  const std::string path = unique_path(folder, safe_name(suggested));
  webkit_download_set_allow_overwrite(download, FALSE);
  webkit_download_set_destination(download, path.c_str());
  return TRUE;
}

// Without a destination of ours the engine would ask for one: the download stops instead.
gboolean cancel_download(WebKitDownload* download, const gchar*, gpointer) {
  webkit_download_cancel(download);
  return TRUE;
}

void on_download_started(WebKitWebContext*, WebKitDownload* download, gpointer data) {
  g_signal_connect(download, "decide-destination",
                   callback(dispatched<&on_decide_destination, &cancel_download>()), data);
}

}  // namespace

void accept_downloads(WebKitWebContext* context) {
  g_signal_connect(context, "download-started", callback(&on_download_started), nullptr);
}

}  // namespace shell::gtk
