// A hung page noticed while the user only watches. The engine notices a web process that
// stops answering only when input goes unanswered; a window left open on a chat would stay
// silent. While the view's window is shown (mapped and not minimised), the page is pinged as
// the core's PagePing says: a literal evaluated in a script world of our own, which needs the
// web process's main thread yet runs nothing of the page's (its globals are not that world's)
// and carries nothing. An unanswered ping asks the same question as the engine's own watch
// (recovery.cpp), and its answer closes it. A dialog of the page's own (an alert, a print
// dialog) holds that thread for the user: no ping is timed until one is answered again.
#include <chrono>
#include <cstdint>
#include <memory>
#include <utility>

#include "casts.hpp"
#include "dispatched.hpp"
#include "shell/backend/recovery.hpp"
#include "web_process.hpp"

namespace shell::gtk {
namespace {

constexpr const char* kPingKey = "quillory-page-ping";
// Nothing in it is the page's: the world's globals are its own.
constexpr const char* kPingWorld = "quillory-ping";
constexpr char kPingScript[] = "0";

struct Pinger {
  explicit Pinger(WebKitWebView* v) : view(v), ping(std::chrono::steady_clock::now) {}
  ~Pinger() {
    cancel_timer();
    g_cancellable_cancel(cancellable);
    g_object_unref(cancellable);
  }
  Pinger(const Pinger&) = delete;
  Pinger& operator=(const Pinger&) = delete;

  void cancel_timer() noexcept {
    if (timer != 0) g_source_remove(std::exchange(timer, 0));
  }

  WebKitWebView* view;  // the pinger is the view's data and goes with it
  PagePing ping;
  GCancellable* cancellable = g_cancellable_new();  // cancelled when the pinger goes
  guint timer = 0;
  bool destroyed = false;
};

Pinger* pinger_of(WebKitWebView* view) noexcept {
  return static_cast<Pinger*>(g_object_get_data(cast<GObject>(view), kPingKey));
}

// One evaluation's answer: which ping it was.
struct PingCall {
  Pinger* pinger;
  std::uint64_t id;
};

void schedule(Pinger& pinger);

void on_ping_answer(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<PingCall> call(static_cast<PingCall*>(data));
  GError* error = nullptr;
  if (JSCValue* value =
          webkit_web_view_evaluate_javascript_finish(cast<WebKitWebView>(source), result, &error))
    g_object_unref(value);
  const bool cancelled = g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED) != FALSE;
  if (error != nullptr) g_error_free(error);
  if (cancelled) return;  // the pinger has gone
  Pinger& pinger = *call->pinger;
  if (pinger.destroyed) return;
  // An error from the page's side is an answer too; one of an ended process comes after its
  // end was seen, and answers a ping no longer in flight.
  if (pinger.ping.answered(call->id)) close_hang_question(pinger.view);
  schedule(pinger);
}

void on_ping_answer_skipped(GObject*, GAsyncResult*, gpointer data) {
  delete static_cast<PingCall*>(data);
}

gboolean on_ping_timer_skipped(gpointer data) {
  static_cast<Pinger*>(data)->timer = 0;
  return G_SOURCE_REMOVE;
}

gboolean on_ping_timer(gpointer data) {
  auto& pinger = *static_cast<Pinger*>(data);
  pinger.timer = 0;
  switch (pinger.ping.due()) {
    case PagePing::Action::kPing:
      webkit_web_view_evaluate_javascript(
          pinger.view, kPingScript, static_cast<gssize>(sizeof kPingScript - 1), kPingWorld, nullptr,
          pinger.cancellable, dispatched<&on_ping_answer, &on_ping_answer_skipped>(),
          new PingCall{&pinger, *pinger.ping.in_flight()});
      break;
    case PagePing::Action::kAsk:
      ask_about_hang_unless_asked(pinger.view);
      break;
    case PagePing::Action::kNone:
      break;
  }
  schedule(pinger);
  return G_SOURCE_REMOVE;
}

// One timer, for what the core says is due next; none while nothing will be.
void schedule(Pinger& pinger) {
  pinger.cancel_timer();
  if (pinger.destroyed) return;
  const auto next = pinger.ping.next_due();
  if (!next) return;
  pinger.timer = g_timeout_add(static_cast<guint>(next->count()),
                               dispatched<&on_ping_timer, &on_ping_timer_skipped>(), &pinger);
}

// Shown: mapped, neither minimised nor withdrawn.
void update_shown(Pinger& pinger, bool shown) {
  pinger.ping.set_shown(shown);
  schedule(pinger);
}

bool shown_in(GtkWidget* window, GdkWindowState state) noexcept {
  return gtk_widget_get_mapped(window) != FALSE &&
         (state & (GDK_WINDOW_STATE_ICONIFIED | GDK_WINDOW_STATE_WITHDRAWN)) == 0;
}

GdkWindowState state_of(GtkWidget* window) noexcept {
  GdkWindow* native = gtk_widget_get_window(window);
  return native == nullptr ? GDK_WINDOW_STATE_WITHDRAWN : gdk_window_get_state(native);
}

// The handlers on the window are the view's (connected with it as their object): each finds
// the view's pinger, if any.
Pinger* live_pinger(gpointer view) noexcept {
  Pinger* pinger = pinger_of(static_cast<WebKitWebView*>(view));
  return pinger == nullptr || pinger->destroyed ? nullptr : pinger;
}

gboolean on_window_state(GtkWidget* window, GdkEventWindowState* event, gpointer view) {
  if (Pinger* pinger = live_pinger(view)) update_shown(*pinger, shown_in(window, event->new_window_state));
  return FALSE;
}

gboolean on_window_mapped(GtkWidget* window, GdkEvent*, gpointer view) {
  if (Pinger* pinger = live_pinger(view)) update_shown(*pinger, shown_in(window, state_of(window)));
  return FALSE;
}

// Unmapped (minimised, on another workspace the window manager unmaps, or hidden).
gboolean on_window_unmapped(GtkWidget*, GdkEvent*, gpointer view) {
  if (Pinger* pinger = live_pinger(view)) update_shown(*pinger, false);
  return FALSE;
}

gboolean on_page_dialog(WebKitWebView* view, gpointer, gpointer) {
  if (Pinger* pinger = live_pinger(view)) {
    pinger->ping.page_dialog_opened();
    schedule(*pinger);
  }
  return FALSE;  // the engine's own dialog, as before
}

void on_process_ended(WebKitWebView* view, WebKitWebProcessTerminationReason, gpointer) {
  if (Pinger* pinger = live_pinger(view)) {
    pinger->ping.reset();
    schedule(*pinger);
  }
}

void on_view_destroyed(GtkWidget*, gpointer data) {
  auto& pinger = *static_cast<Pinger*>(data);
  pinger.destroyed = true;
  pinger.cancel_timer();
}

}  // namespace

void ping_page_while_shown(WebKitWebView* view) {
  GtkWidget* window = gtk_widget_get_toplevel(cast<GtkWidget>(view));
  if (gtk_widget_is_toplevel(window) == FALSE) return;
  auto* pinger = new Pinger(view);
  g_object_set_data_full(cast<GObject>(view), kPingKey, pinger,
                         [](gpointer data) { delete static_cast<Pinger*>(data); });
  g_signal_connect_object(window, "window-state-event", callback(dispatched<&on_window_state>()), view,
                          GConnectFlags{});
  g_signal_connect_object(window, "map-event", callback(dispatched<&on_window_mapped>()), view,
                          GConnectFlags{});
  g_signal_connect_object(window, "unmap-event", callback(dispatched<&on_window_unmapped>()), view,
                          GConnectFlags{});
  g_signal_connect(view, "script-dialog", callback(dispatched<&on_page_dialog>()), nullptr);
  g_signal_connect(view, "print", callback(dispatched<&on_page_dialog>()), nullptr);
  g_signal_connect(view, "web-process-terminated", callback(dispatched<&on_process_ended>()), nullptr);
  g_signal_connect(view, "destroy", callback(&on_view_destroyed), pinger);
  update_shown(*pinger, shown_in(window, state_of(window)));
}

bool page_ping_overdue(WebKitWebView* view) noexcept {
  const Pinger* pinger = pinger_of(view);
  return pinger != nullptr && pinger->ping.overdue();
}

void page_question_answered(WebKitWebView* view) {
  if (Pinger* pinger = live_pinger(view)) {
    pinger->ping.question_closed();
    schedule(*pinger);
  }
}

}  // namespace shell::gtk
