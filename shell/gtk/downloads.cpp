// Downloads: no download interface and no question about where to save. A download goes
// into the user's download folder under the name the engine suggests, made safe and
// shortened by the core's rule (shell/backend/downloads.hpp), the first unused name of its
// numbered series reserved by creating the file exclusively before the engine writes it (so
// simultaneous downloads of one name each get their own file). Within the core's limits:
// a download that would leave the folder's filesystem with less than the margin free is not
// started, or is stopped and its file removed, and the user is told by a notification of the
// client's own; and past the few a page may start without the user's action within a minute,
// the user is asked ("<host> wants to download several files", remembered per origin).
//
// The engine does not say whether the user's action started a download: a download counts
// as the user's when its address is that of the view's last navigation the engine marked as
// a user gesture (a click on a download link), taken once. Downloads a page starts by script,
// from a frame or by a redirect carry no gesture and count against the page.
#include "shell/backend/downloads.hpp"

#include <fcntl.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

#include "casts.hpp"
#include "dispatched.hpp"
#include "download_files.hpp"
#include "permission_prompt.hpp"
#include "permission_store.hpp"
#include "web_view.hpp"

namespace shell::gtk {
namespace {

constexpr const char* kDownloadsKey = "quillory-downloads";
constexpr const char* kTrackedKey = "quillory-download";
// What may reach the disk between two looks at its free space (the engine writes ahead of
// its reports): a download stops this much before the margin would be crossed.
constexpr std::uint64_t kInFlight = std::uint64_t{16} << 20;
// The engine writes "<name>.wkdownload" until the download is done: that name has to fit too.
constexpr std::size_t kNameLimit = kMaxDownloadNameBytes - std::string_view(".wkdownload").size();

// Per web context: the pages' recent downloads.
struct Downloads {
  DownloadBursts bursts{[] { return std::chrono::steady_clock::now(); }};
};

// Per download, from when it has a destination of ours.
struct Tracked {
  std::string folder;
  std::string name;
  std::string path;      // the reserved file; empty until there is one
  bool stopped = false;  // cancelled by us: the file goes
};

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

std::optional<FilesystemSpace> space_of(const std::string& folder) {
  struct statvfs info {};
  if (statvfs(folder.c_str(), &info) != 0) return std::nullopt;
  return FilesystemSpace{static_cast<std::uint64_t>(info.f_blocks) * info.f_frsize,
                         static_cast<std::uint64_t>(info.f_bavail) * info.f_frsize};
}

std::string size_text(std::uint64_t bytes) {
  gchar* text = g_format_size(bytes);
  std::string out = text;
  g_free(text);
  return out;
}

// One notification of the client's own, replacing the last one of its kind; and a line on
// the standard error stream, which is all there is before the application is registered.
void tell_user(const std::string& title, const std::string& body) {
  (void)std::fprintf(stderr, "Quillory: %s: %s\n", title.c_str(), body.c_str());
  GApplication* application = g_application_get_default();
  if (application == nullptr || g_application_get_is_registered(application) == FALSE) return;
  GNotification* notification = g_notification_new(title.c_str());
  g_notification_set_body(notification, body.c_str());
  g_application_send_notification(application, "download-space", notification);
  g_object_unref(notification);
}

Tracked* tracked_of(WebKitDownload* download) {
  return static_cast<Tracked*>(g_object_get_data(cast<GObject>(download), kTrackedKey));
}

void remove_file(Tracked& tracked) {
  if (!tracked.path.empty()) (void)unlink(tracked.path.c_str());
}

void stop(WebKitDownload* download, Tracked& tracked) {
  tracked.stopped = true;
  webkit_download_cancel(download);
  remove_file(tracked);
}

std::optional<std::uint64_t> declared_size(WebKitDownload* download) {
  WebKitURIResponse* response = webkit_download_get_response(download);
  const guint64 length = response == nullptr ? 0 : webkit_uri_response_get_content_length(response);
  if (length == 0) return std::nullopt;  // not declared
  return length;
}

// Checks the space, reserves the first unused name, and lets the engine write there.
void place(WebKitDownload* download, const std::string& suggested) {
  auto* tracked = new Tracked{download_folder(), download_name(suggested, kNameLimit), {}};
  g_object_set_data_full(cast<GObject>(download), kTrackedKey, tracked,
                         [](gpointer data) { delete static_cast<Tracked*>(data); });
  (void)g_mkdir_with_parents(tracked->folder.c_str(), 0700);
  const auto space = space_of(tracked->folder);
  const auto declared = declared_size(download);
  if (!space || !download_may_start(*space, declared)) {
    stop(download, *tracked);
    const std::string keep = space ? size_text(download_margin(space->size)) : std::string("enough");
    tell_user("Download not started",
              "\u201c" + tracked->name + "\u201d" + (declared ? " (" + size_text(*declared) + ")" : "") +
                  " was not saved: the disk holding your downloads has to keep " + keep + " free.");
    return;
  }
  std::string error;
  auto path = reserve_download_file(tracked->folder, tracked->name, kNameLimit, error);
  if (!path) {
    (void)std::fprintf(stderr, "Quillory: a download was not saved: %s\n", error.c_str());
    stop(download, *tracked);
    return;
  }
  tracked->path = std::move(*path);
  // The file is ours, created empty above: the engine writes over it.
  webkit_download_set_allow_overwrite(download, TRUE);
  webkit_download_set_destination(download, tracked->path.c_str());
}

struct Page {
  std::string origin;
  std::string host;
  bool by_user;
};

// The page of the view that started the download, and whether the user's click did.
std::optional<Page> page_of(WebKitDownload* download) {
  WebKitWebView* view = webkit_download_get_web_view(download);
  ViewRecord* record = view == nullptr ? nullptr : view_record(view);
  const char* uri = view == nullptr ? nullptr : webkit_web_view_get_uri(view);
  if (record == nullptr || uri == nullptr) return std::nullopt;
  const auto page = url::parse(uri);
  if (!page || page->hostname().empty()) return std::nullopt;
  WebKitURIRequest* request = webkit_download_get_request(download);
  const char* address = request == nullptr ? nullptr : webkit_uri_request_get_uri(request);
  const bool by_user = address != nullptr && !record->last_user_navigation_address.empty() &&
                       record->last_user_navigation_address == address;
  if (by_user) record->last_user_navigation_address.clear();
  return Page{page->origin(), std::string(page->hostname()), by_user};
}

gboolean on_decide_destination(WebKitDownload* download, const gchar* suggested, gpointer data) {
  auto& downloads = *static_cast<Downloads*>(data);
  const auto page = page_of(download);
  WebKitWebView* view = webkit_download_get_web_view(download);
  PermissionStore* store = view == nullptr ? nullptr : permission_store_of(webkit_web_view_get_context(view));
  if (!page || store == nullptr) {
    webkit_download_cancel(download);  // no page of ours started it
    return TRUE;
  }
  const WebPermissionRequest ask{page->origin, {WebPermission::kDownloads}};
  const std::string name = suggested == nullptr ? "" : suggested;
  switch (downloads.bursts.on_download(page->origin, page->by_user, store->answers().recall(ask))) {
    case DownloadBursts::Verdict::kStart:
      place(download, name);
      break;
    case DownloadBursts::Verdict::kRefuse:
      webkit_download_cancel(download);
      break;
    case DownloadBursts::Verdict::kAsk:
      // The engine waits for the destination until the user answers.
      g_object_ref(download);
      ask_own_permission(view, ask, page->host, [download, name](bool allowed) {
        if (allowed) {
          place(download, name);
        } else {
          webkit_download_cancel(download);
        }
        g_object_unref(download);
      });
      break;
  }
  return TRUE;
}

// Without a destination of ours the engine would ask for one: the download stops instead.
gboolean cancel_download(WebKitDownload* download, const gchar*, gpointer) {
  webkit_download_cancel(download);
  return TRUE;
}

void on_received_data(WebKitDownload* download, guint64 length, gpointer) {
  Tracked* tracked = tracked_of(download);
  if (tracked == nullptr || tracked->stopped || tracked->path.empty()) return;
  const auto space = space_of(tracked->folder);
  if (space && !download_must_stop(*space, std::max<std::uint64_t>(length, kInFlight))) return;
  stop(download, *tracked);
  const std::string keep = space ? size_text(download_margin(space->size)) : std::string("enough");
  tell_user("Download stopped", "\u201c" + tracked->name +
                                    "\u201d was stopped and deleted: the disk holding " +
                                    "your downloads has to keep " + keep + " free.");
}

// The space could not be looked at: the download stops rather than fill the disk unwatched.
void stop_download(WebKitDownload* download, guint64, gpointer) {
  if (Tracked* tracked = tracked_of(download); tracked != nullptr && !tracked->stopped)
    stop(download, *tracked);
}

// A failed download leaves no file behind, neither the engine's part nor our reservation; one
// that failed by itself says why.
void on_failed(WebKitDownload* download, GError* error, gpointer) {
  Tracked* tracked = tracked_of(download);
  if (tracked == nullptr) return;
  remove_file(*tracked);
  if (!tracked->stopped)
    (void)std::fprintf(stderr, "Quillory: the download of \u201c%s\u201d failed: %s\n", tracked->name.c_str(),
                       error == nullptr ? "no reason given" : error->message);
}

void on_download_started(WebKitWebContext*, WebKitDownload* download, gpointer data) {
  g_signal_connect(download, "decide-destination",
                   callback(dispatched<&on_decide_destination, &cancel_download>()), data);
  g_signal_connect(download, "received-data", callback(dispatched<&on_received_data, &stop_download>()),
                   nullptr);
  g_signal_connect(download, "failed", callback(dispatched<&on_failed, &on_failed>()), nullptr);
}

}  // namespace

std::optional<std::string> reserve_download_file(const std::string& folder, const std::string& name,
                                                 std::size_t limit, std::string& error) {
  for (unsigned n = 0;; ++n) {
    std::string path = folder + "/" + numbered_download_name(name, n, limit);
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd >= 0) {
      (void)close(fd);
      return path;
    }
    if (errno != EEXIST) {
      error = "cannot create " + path + ": " + std::strerror(errno);
      return std::nullopt;
    }
  }
}

void accept_downloads(WebKitWebContext* context) {
  auto* downloads = new Downloads();
  g_object_set_data_full(cast<GObject>(context), kDownloadsKey, downloads,
                         [](gpointer data) { delete static_cast<Downloads*>(data); });
  g_signal_connect(context, "download-started", callback(&on_download_started), downloads);
}

}  // namespace shell::gtk
