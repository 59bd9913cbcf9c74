// The page comes back when the web process behind a view fails. WebKitGTK reports a web
// process that crashed or went past its memory limit (web-process-terminated), and one that
// stops answering (is-web-process-responsive turning false). A crashed one is followed by a
// new load at once. A hung one may still hold what the user typed: after a grace period (a
// GLib timeout, on the monotonic clock) a dialog on the window asks whether to wait (the
// default, which keeps everything) or reload; the dialog closes by itself when the page
// answers again, and nothing is ended or loaded without the user's Reload. A load is an
// ordinary navigation, so the policy is asked again, and the view's user scripts (the bridge
// among them) belong to its content manager, which the engine hands to the new web process.
#include "shell/backend/recovery.hpp"

#include <chrono>
#include <memory>
#include <string>
#include <utility>

#include "casts.hpp"
#include "dispatched.hpp"
#include "shell/backend/navigation.hpp"
#include "web_process.hpp"
#include "web_view.hpp"

namespace shell::gtk {
namespace {

constexpr const char* kWatchKey = "quillory-recovery";

struct Watch {
  Watch(WebKitWebView* v, std::string start_address, std::string label)
      : view(v),
        start(std::move(start_address)),
        recovery(std::move(label), std::chrono::steady_clock::now) {}
  ~Watch() {
    if (hang_timer != 0) g_source_remove(hang_timer);
    close_dialog();
  }
  Watch(const Watch&) = delete;
  Watch& operator=(const Watch&) = delete;

  void cancel_hang_timer() noexcept {
    if (hang_timer != 0) g_source_remove(hang_timer);
    hang_timer = 0;
  }
  void close_dialog() noexcept {
    if (dialog != nullptr) gtk_widget_destroy(std::exchange(dialog, nullptr));
  }

  WebKitWebView* view;  // the watch is the view's data and goes with it
  std::string start;
  EngineRecovery recovery;
  guint hang_timer = 0;
  GtkWidget* dialog = nullptr;  // the question about a hang, while it is shown
  bool destroyed = false;       // the view is going: nothing more is started for it
};

// Asks the core what to do about the lost page. `end_process` ends a hung web process first,
// when (and only when) the page is to be loaded again.
void recover(Watch& watch, bool end_process) {
  const ViewRecord* record = view_record(watch.view);
  const char* shown = webkit_web_view_get_uri(watch.view);
  const NavigationPolicy* policy = record == nullptr ? nullptr : &record->policy;
  const auto decision = watch.recovery.on_page_lost(
      shown == nullptr ? "" : shown, watch.start, [policy](std::string_view address) {
        return policy != nullptr && allows_navigation(*policy, address);
      });
  if (decision.notice) report(*decision.notice);
  if (!decision.reload) return;  // left as the engine shows it
  if (end_process) webkit_web_view_terminate_web_process(watch.view);
  webkit_web_view_load_uri(watch.view, decision.reload->c_str());
}

void on_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer data) {
  auto& watch = *static_cast<Watch*>(data);
  const ViewRecord* record = view_record(watch.view);
  if (record == nullptr || watch.destroyed) return;
  watch.cancel_hang_timer();
  watch.close_dialog();  // a crash settles the question: the page comes back now
  // Ended by us (a hang): that path has already decided and loads the page itself.
  if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API) return;
  recover(watch, false);
}

void start_hang_timer(Watch& watch);

// The dialog goes whatever the answer leads to.
bool close_answered_dialog(GtkDialog* dialog, Watch& watch) {
  if (watch.dialog != cast<GtkWidget>(dialog)) return false;
  watch.close_dialog();
  return true;
}

void on_hang_answer_skipped(GtkDialog* dialog, int, gpointer data) {
  close_answered_dialog(dialog, *static_cast<Watch*>(data));
}

void on_hang_answer(GtkDialog* dialog, int response, gpointer data) {
  auto& watch = *static_cast<Watch*>(data);
  if (!close_answered_dialog(dialog, watch)) return;
  const ViewRecord* record = view_record(watch.view);
  if (record == nullptr || watch.destroyed) return;
  const bool responsive = webkit_web_view_get_is_web_process_responsive(watch.view) != FALSE;
  // A hang the page ping noticed may be one the engine has not seen.
  const bool ping_overdue = page_ping_overdue(watch.view);
  page_question_answered(watch.view);
  if (hang_answer_reloads(response)) {
    recover(watch, !responsive || ping_overdue);
  } else if (!responsive) {
    start_hang_timer(watch);  // still hung: asked again after another grace period
  }
}

// Modal on the view's window; Wait is the default, so Enter or closing the dialog keeps all.
void ask_about_hang(Watch& watch) {
  GtkWidget* top = gtk_widget_get_toplevel(cast<GtkWidget>(watch.view));
  GtkWindow* parent = gtk_widget_is_toplevel(top) != FALSE ? cast<GtkWindow>(top) : nullptr;
  GtkWidget* dialog = gtk_message_dialog_new(
      parent, static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
      GTK_MESSAGE_WARNING, GTK_BUTTONS_NONE, "%s", kHangQuestionTitle);
  gtk_message_dialog_format_secondary_text(cast<GtkMessageDialog>(dialog), "%s", kHangQuestionText);
  gtk_window_set_title(cast<GtkWindow>(dialog), kHangQuestionTitle);
  gtk_dialog_add_buttons(cast<GtkDialog>(dialog), ("_" + std::string(kHangReloadButton)).c_str(), kHangReload,
                         ("_" + std::string(kHangWaitButton)).c_str(), kHangWait, nullptr);
  gtk_dialog_set_default_response(cast<GtkDialog>(dialog), kHangQuestionDefault);
  g_signal_connect(dialog, "response", callback(dispatched<&on_hang_answer, &on_hang_answer_skipped>()),
                   &watch);
  watch.dialog = dialog;
  gtk_widget_show_all(dialog);
}

gboolean on_hang_timer_skipped(gpointer data) {
  static_cast<Watch*>(data)->hang_timer = 0;
  return G_SOURCE_REMOVE;
}

gboolean on_hang_grace_over(gpointer data) {
  auto& watch = *static_cast<Watch*>(data);
  on_hang_timer_skipped(data);
  if (view_record(watch.view) == nullptr) return G_SOURCE_REMOVE;
  if (webkit_web_view_get_is_web_process_responsive(watch.view) == FALSE && watch.dialog == nullptr)
    ask_about_hang(watch);
  return G_SOURCE_REMOVE;
}

void start_hang_timer(Watch& watch) {
  if (watch.hang_timer != 0) return;
  const auto grace = std::chrono::duration_cast<std::chrono::milliseconds>(kHangGrace);
  watch.hang_timer = g_timeout_add(static_cast<guint>(grace.count()),
                                   dispatched<&on_hang_grace_over, &on_hang_timer_skipped>(), &watch);
}

void on_responsiveness_changed(WebKitWebView* view, GParamSpec*, gpointer data) {
  auto& watch = *static_cast<Watch*>(data);
  if (watch.destroyed) return;
  if (webkit_web_view_get_is_web_process_responsive(view) != FALSE) {
    // It answered: within the grace period, or while the user was being asked.
    watch.cancel_hang_timer();
    watch.close_dialog();
    return;
  }
  start_hang_timer(watch);
}

// A view being destroyed starts no recovery any more, even while something still holds it.
void on_view_destroyed(GtkWidget*, gpointer data) {
  auto& watch = *static_cast<Watch*>(data);
  watch.destroyed = true;
  watch.cancel_hang_timer();
  watch.close_dialog();
}

Watch* watch_of(WebKitWebView* view) noexcept {
  auto* watch = static_cast<Watch*>(g_object_get_data(cast<GObject>(view), kWatchKey));
  return watch == nullptr || watch->destroyed || view_record(view) == nullptr ? nullptr : watch;
}

}  // namespace

bool hang_answer_reloads(int response) noexcept {
  return response == kHangReload;
}

void ask_about_hang_unless_asked(WebKitWebView* view) {
  if (Watch* watch = watch_of(view); watch != nullptr && watch->dialog == nullptr) ask_about_hang(*watch);
}

void close_hang_question(WebKitWebView* view) {
  if (Watch* watch = watch_of(view)) watch->close_dialog();
}

void watch_for_recovery(WebKitWebView* view, const std::string& start_address) {
  const ViewRecord* record = view_record(view);
  auto* watch = new Watch(view, start_address, record == nullptr ? std::string() : record->label);
  g_object_set_data_full(cast<GObject>(view), kWatchKey, watch,
                         [](gpointer data) { delete static_cast<Watch*>(data); });
  g_signal_connect(view, "web-process-terminated", callback(dispatched<&on_terminated>()), watch);
  g_signal_connect(view, "notify::is-web-process-responsive", callback(&on_responsiveness_changed), watch);
  g_signal_connect(view, "destroy", callback(&on_view_destroyed), watch);
}

}  // namespace shell::gtk
