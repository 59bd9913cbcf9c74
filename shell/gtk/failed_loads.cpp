// A top-level load that the network failed comes back by itself (the decisions are the
// core's, FailedLoadRetry). In place of WebKit's one line of error text the view shows a page of
// ours for the failed address: what is wrong in plain words, "Trying again…", and a
// "Try again" link to the address. The page is static text: nothing from the network, no
// script, and none of the view's user scripts (they are for the service's hosts only). Each
// attempt, the link's included, is an ordinary load of the address, so the navigation policy
// decides it like any other.
//
// Attempts: on the core's schedule (a GLib timeout on the monotonic clock), at once when
// GNetworkMonitor says the network changed and is available, and at once on the reload keys.
#include "failed_loads.hpp"

#include <gio/gio.h>

#include <chrono>
#include <cstdint>
#include <string>

#include "casts.hpp"
#include "dispatched.hpp"
#include "shell/backend/failed_load_page.hpp"
#include "shell/backend/failed_load_retry.hpp"
#include "web_view.hpp"

namespace shell::gtk {
namespace {

constexpr const char* kWatchKey = "quillory-failed-loads";

struct Watch {
  explicit Watch(WebKitWebView* v) : view(v), retry(std::chrono::steady_clock::now, system_random_unit) {}
  ~Watch() {
    cancel_timer();
    if (monitor_handler != 0) g_signal_handler_disconnect(g_network_monitor_get_default(), monitor_handler);
  }
  Watch(const Watch&) = delete;
  Watch& operator=(const Watch&) = delete;

  void cancel_timer() noexcept {
    if (timer != 0) g_source_remove(timer);
    timer = 0;
  }

  WebKitWebView* view;  // the watch is the view's data and goes with it
  FailedLoadRetry retry;
  guint timer = 0;
  gulong monitor_handler = 0;
  bool own_page_pending = false;  // our page for the failed address is about to load
  bool own_page_loading = false;  // the load under way is our page's
  bool failed = false;            // the load under way has failed
  bool destroyed = false;
};

Watch* watch_of(WebKitWebView* view) {
  return static_cast<Watch*>(g_object_get_data(cast<GObject>(view), kWatchKey));
}

// WebKit's error, as the core names it. WebKitGTK passes on the errors of GIO and its
// resolver (libsoup's connections are GIO's) and its own for policy and cancellation.
LoadFailure failure_of(const GError* error) {
  if (error == nullptr) return LoadFailure::kOther;
  if (error->domain == G_IO_ERROR) {
    switch (error->code) {
      case G_IO_ERROR_CONNECTION_REFUSED:
        return LoadFailure::kConnectionRefused;
      case G_IO_ERROR_CONNECTION_CLOSED:
      case G_IO_ERROR_PARTIAL_INPUT:
        return LoadFailure::kConnectionReset;
      case G_IO_ERROR_HOST_UNREACHABLE:
      case G_IO_ERROR_NETWORK_UNREACHABLE:
        return LoadFailure::kUnreachable;
      case G_IO_ERROR_HOST_NOT_FOUND:
        return LoadFailure::kNameNotResolved;
      case G_IO_ERROR_TIMED_OUT:
        return LoadFailure::kTimedOut;
      case G_IO_ERROR_NOT_CONNECTED:
        return LoadFailure::kOffline;
      case G_IO_ERROR_CANCELLED:
        return LoadFailure::kCancelled;
      default:
        return LoadFailure::kOther;
    }
  }
  if (error->domain == G_RESOLVER_ERROR) return LoadFailure::kNameNotResolved;
  if (error->domain == G_TLS_ERROR) {
    switch (error->code) {
      // A connection dropped during the handshake ("Peer failed to perform TLS handshake:
      // ... Connection reset by peer") is the network's, not the certificate's.
      case G_TLS_ERROR_NOT_TLS:
      case G_TLS_ERROR_EOF:
        return LoadFailure::kConnectionReset;
      case G_TLS_ERROR_BAD_CERTIFICATE:
      case G_TLS_ERROR_CERTIFICATE_REQUIRED:
        return LoadFailure::kCertificate;
      default:
        return LoadFailure::kOther;
    }
  }
  if (error->domain == WEBKIT_POLICY_ERROR) return LoadFailure::kRefusedNavigation;
  if (error->domain == WEBKIT_NETWORK_ERROR && error->code == WEBKIT_NETWORK_ERROR_CANCELLED)
    return LoadFailure::kCancelled;
  return LoadFailure::kOther;
}

void load(Watch& watch, const std::optional<std::string>& address);

// The timer's id is forgotten with its source, unless the attempt had already armed the
// next timer before it failed.
gboolean on_timer_skipped(gpointer data) {
  auto& watch = *static_cast<Watch*>(data);
  if (watch.timer == g_source_get_id(g_main_current_source())) watch.timer = 0;
  return G_SOURCE_REMOVE;
}

gboolean on_timer(gpointer data) {
  auto& watch = *static_cast<Watch*>(data);
  watch.timer = 0;
  if (view_record(watch.view) == nullptr || watch.destroyed) return G_SOURCE_REMOVE;
  load(watch, watch.retry.on_timer());
  return G_SOURCE_REMOVE;
}

// A timer for the next attempt the core has due, if any.
void arm_timer(Watch& watch) {
  watch.cancel_timer();
  const auto due = watch.retry.next_attempt();
  if (!due || watch.destroyed) return;
  const auto wait = std::chrono::ceil<std::chrono::milliseconds>(*due - std::chrono::steady_clock::now());
  watch.timer = g_timeout_add(static_cast<guint>(std::max<std::int64_t>(wait.count(), 0)),
                              dispatched<&on_timer, &on_timer_skipped>(), &watch);
}

void load(Watch& watch, const std::optional<std::string>& address) {
  if (address) webkit_web_view_load_uri(watch.view, address->c_str());
  arm_timer(watch);
}

gboolean on_load_failed(WebKitWebView* view, WebKitLoadEvent, const char* uri, GError* error, gpointer data) {
  auto& watch = *static_cast<Watch*>(data);
  const ViewRecord* record = view_record(view);
  if (record == nullptr || watch.destroyed || uri == nullptr) return FALSE;
  watch.failed = true;
  if (watch.own_page_loading) return FALSE;  // our own page failed: nothing more of ours
  LoadFailure kind = failure_of(error);
  // The system knows better than the error when there is no network at all.
  if (is_network_failure(kind) &&
      g_network_monitor_get_network_available(g_network_monitor_get_default()) == FALSE)
    kind = LoadFailure::kOffline;
  const bool is_get = !sent_a_form(record->last_navigation_method, record->last_navigation_address, uri);
  const FailedLoadPage page = watch.retry.on_load_failed(uri, kind, is_get);
  arm_timer(watch);
  if (page == FailedLoadPage::kEngine) return FALSE;
  const std::string html = failed_load_page(uri, kind, page);
  watch.own_page_pending = true;
  // For the failed address, in place of the engine's page: history stays as it was.
  webkit_web_view_load_alternate_html(view, html.c_str(), uri, nullptr);
  return TRUE;
}

void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
  auto& watch = *static_cast<Watch*>(data);
  const ViewRecord* record = view_record(view);
  if (record == nullptr || watch.destroyed) return;
  switch (event) {
    case WEBKIT_LOAD_STARTED: {
      watch.failed = false;
      if (watch.own_page_pending) {
        watch.own_page_pending = false;
        watch.own_page_loading = true;
        return;
      }
      watch.own_page_loading = false;
      const char* uri = webkit_web_view_get_uri(view);
      watch.retry.on_load_started(uri == nullptr ? "" : uri);
      arm_timer(watch);
      break;
    }
    case WEBKIT_LOAD_FINISHED:
      if (watch.own_page_loading) {
        watch.own_page_loading = false;
        return;
      }
      if (!watch.failed && !watch.own_page_pending) {
        watch.retry.on_load_succeeded();
        arm_timer(watch);
      }
      break;
    default:
      break;
  }
}

void on_network_changed(GNetworkMonitor*, gboolean available, gpointer data) {
  auto& watch = *static_cast<Watch*>(data);
  const ViewRecord* record = view_record(watch.view);
  if (record == nullptr || watch.destroyed || available == FALSE) return;
  load(watch, watch.retry.on_network_changed());
}

void on_view_destroyed(GtkWidget*, gpointer data) {
  auto& watch = *static_cast<Watch*>(data);
  watch.destroyed = true;
  watch.cancel_timer();
}

}  // namespace

void watch_failed_loads(WebKitWebView* view) {
  auto* watch = new Watch(view);
  g_object_set_data_full(cast<GObject>(view), kWatchKey, watch,
                         [](gpointer data) { delete static_cast<Watch*>(data); });
  g_signal_connect(view, "load-failed", callback(dispatched<&on_load_failed>()), watch);
  g_signal_connect(view, "load-changed", callback(dispatched<&on_load_changed>()), watch);
  g_signal_connect(view, "destroy", callback(&on_view_destroyed), watch);
  watch->monitor_handler = g_signal_connect(g_network_monitor_get_default(), "network-changed",
                                            callback(dispatched<&on_network_changed>()), watch);
}

bool sent_a_form(std::string_view method, std::string_view address, std::string_view failed) noexcept {
  return method == "POST" && address == failed;
}

bool retry_failed_load(WebKitWebView* view) {
  Watch* watch = watch_of(view);
  if (watch == nullptr || !watch->retry.showing_failure()) return false;
  // A load already under way is the attempt; the key asks for nothing more.
  load(*watch, watch->retry.on_user_retry());
  return true;
}

}  // namespace shell::gtk
