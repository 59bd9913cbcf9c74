// The Linux backend: GTK 3 windows, each holding a WebKitGTK web view.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dispatched.hpp"
#include "shell/backend/app_state.hpp"
#include "shell/backend/bridge_transport.hpp"
#include "shell/backend/navigation.hpp"
#include "shell/backend/permission_store.hpp"
#include "shell/backend/spelling_languages.hpp"
#include "shell/backend/web_permissions.hpp"
#include "shell/backend/web_view_settings.hpp"

namespace shell::gtk {

// GLib's instance casts are C casts; these keep the conversions in one place.
template <class To, class From>
To* cast(From* object) noexcept {
  return reinterpret_cast<To*>(object);
}

// For a callback that calls nothing of the application (toolkit bookkeeping alone); any
// other goes through dispatched (dispatched.hpp) first.
template <class F>
GCallback callback(F* function) noexcept {
  return reinterpret_cast<GCallback>(function);
}

// permission_store.cpp: the store's file (shell/backend/permission_store.hpp) through GLib.
std::unique_ptr<PermissionStoreFile> permission_store_file();

// The store the pages of the context answer from (every context gets one), or null.
PermissionStore* permission_store_of(WebKitWebContext* context) noexcept;

class GtkBackend final : public detail::Backend {
 public:
  explicit GtkBackend(detail::AppState& state);
  ~GtkBackend() override;
  GtkBackend(const GtkBackend&) = delete;
  GtkBackend& operator=(const GtkBackend&) = delete;

  void forget_window(const std::string& label) noexcept;

 private:
  // A GLib main loop whose first source is the ready report.
  int run_loop_impl() override;
  void quit_impl(int exit_code) override;
  // The GTK window goes on screen before its web view exists.
  Result<void> create_window_impl(const WindowSettings& settings, NavigationPolicy policy) override;
  bool has_window_impl(std::string_view label) const override;
  void clean_up_impl() noexcept override;

  // The context for a data folder, made on first use.
  Result<WebKitWebContext*> web_context_for(const std::string& folder, const WindowSettings& settings);
  // Once per context: the bridge's scheme, the download handling and the permission answers
  // (kept in `data_folder`, or for the run only when it is empty).
  void prepare_web_context(WebKitWebContext* context, const std::string& data_folder);

  void finish_start_after_first_load(WebKitWebView* view);
  static void on_first_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data);
  static gboolean on_register_idle(gpointer data);
  static gboolean on_register_idle_skipped(gpointer data);
  void register_application_later();
  void register_application();

  GtkApplication* application_ = nullptr;
  guint register_source_ = 0;
  GMainLoop* loop_ = nullptr;
  int exit_code_ = 0;
  // One web context per data folder, shared by the windows that use it.
  std::map<std::string, WebKitWebContext*, std::less<>> web_contexts_;
  std::vector<std::unique_ptr<PermissionStore>> permission_stores_;  // outlive the contexts
  std::map<std::string, GtkWidget*, std::less<>> windows_;
};

// window.cpp: a top-level window configured from the entry (not shown yet).
GtkWidget* new_native_window(const WindowSettings& settings, const std::optional<Image>& icon,
                             GtkWidget* parent);
void show_native_window(GtkWidget* window, const WindowSettings& settings);
// The window alone on screen at once (when it is to be visible), before its content exists.
void show_native_window_now(GtkWidget* window, const WindowSettings& settings);
// window_icons.cpp: once the window is on screen, its icon at every size of the icon group.
void offer_icon_sizes_once_shown(GtkWidget* window);

// web_context.cpp: the folder that keeps a web view's data, and the context using it.
Result<std::string> web_view_data_folder(std::string_view identifier, const WindowSettings& settings);
// The engine's cache folder for the data folder: the identifier's folder under the user's
// cache folder for the default data folder, a folder of its own below that for any other.
std::string web_view_cache_folder(std::string_view identifier, const std::string& data_folder,
                                  std::string_view default_data_folder);
Result<WebKitWebContext*> new_web_context(const std::string& data_folder, const std::string& cache_folder,
                                          const WindowSettings& settings);
WebKitWebContext* new_private_web_context(const WindowSettings& settings);

// What a web view carries for the signals of its own and of its context: its window and
// the navigation policy that decides which documents (and so which origins) it may show.
struct ViewRecord {
  GtkBackend* backend;
  std::string label;
  NavigationPolicy policy;
  // The last navigation the policy let through: a failed load of it was a form's when POST.
  std::string last_navigation_address = {};
  std::string last_navigation_method = {};
  // The last navigation the user's action started (a click on a download link among them),
  // kept until a download of that address takes it.
  std::string last_user_navigation_address = {};
};
// The record attached to a web view built by new_web_view, or null.
ViewRecord* view_record(WebKitWebView* view) noexcept;

// bridge.cpp: the bridge's address scheme on a web context, and per view its scripts and
// message handlers. The scheme is registered once per context.
void install_bridge_scheme(GtkBackend& backend, WebKitWebContext* context);
WebKitUserContentManager* new_page_content(GtkBackend& backend);
void connect_page_messages(WebKitUserContentManager* content, WebKitWebView* view);

// downloads.cpp: downloads go into the user's download folder under names of the core's
// rule, within the core's limits on the disk and on bursts a page starts unasked.
void accept_downloads(WebKitWebContext* context);
// The first unused name of `name`'s numbered series in `folder`, taken by creating the file
// (empty, exclusively) so that no other download gets it; nothing, with `error` said, when
// the folder refuses the file.
std::optional<std::string> reserve_download_file(const std::string& folder, const std::string& name,
                                                 std::size_t limit, std::string& error);

// permission_prompt.cpp: the store's answers reach the context's web processes (notifications
// are granted or refused there before any page asks).
void attach_permission_store(WebKitWebContext* context, PermissionStore& store);

// permission_prompt.cpp: the page's permission requests are put to the user in a dialog on
// the view's window; a click on one of its notifications raises the window.
void attach_permission_prompt(WebKitWebView* view);
// What the question's dialog answers: Enter gives its default, a refusal; a choice is
// remembered, while closing the dialog unanswered refuses this one request only.
inline constexpr int kPermissionQuestionDefault = GTK_RESPONSE_REJECT;
struct PermissionAnswer {
  bool allowed;
  bool remembered;
};
PermissionAnswer permission_answer(int response) noexcept;

// A request put to the user like the engine's (answered at once from the store when it can
// be, refused when the view has no prompt); the prompt holds a reference until it answers.
void put_permission_request(WebKitWebView* view, WebKitPermissionRequest* request, WebPermissionRequest ask,
                            std::string host);

// own_permission_request.cpp: a question of the client's own, put like a permission request;
// `on_answer` runs once, with false when the question is refused, closed or dropped unasked.
void ask_own_permission(WebKitWebView* view, WebPermissionRequest ask, std::string host,
                        std::function<void(bool)> on_answer);

// spelling.cpp: editable fields are spell-checked in the user's languages, from when the
// loop is next idle (loading the dictionaries need not hold up the first page). Once per
// context: a later call for the same context does nothing.
void enable_spell_checking_soon(WebKitWebContext* context);

// script_print.cpp: the page's window.print() opens the print dialog as the core's throttle
// says; the user's clicks and keys on the view count as their action for the next one.
void throttle_script_prints(WebKitWebView* view);

// close_request.cpp: from now on a window manager's close of one of our windows closes it,
// whatever dialog is up on it.
void keep_close_requests_working();

// Destroys the view's window from an idle callback: the page asked to close it.
void close_window_of(WebKitWebView* view);

// web_view.cpp: a web view that puts its navigations to the policy.
GtkWidget* new_web_view(GtkBackend& backend, WebKitWebContext* context, const WindowSettings& settings,
                        NavigationPolicy policy);

// command_line.cpp: --version and --help answered (and unknown options refused) before the
// toolkit starts; the process ends there. Any other command line returns.
void answer_command_line(const CommandLine& line, const Config& config);

// reload.cpp: the one way the page is reloaded at the user's request.
void reload_page(WebKitWebView* view, bool bypass_cache);

// browser_keys.cpp: the browser's keys and the mouse's back and forward buttons on the view,
// after the page has had its chance to cancel them.
enum class BrowserKey {
  kNone,
  kReload,
  kReloadBypassingCache,
  kFind,
  kFindNext,
  kFindPrevious,
  kPrint,
  kBack,
  kForward,
};
// `latin` is the key's lower-case letter on the first layout group (the keyval itself on a
// Latin layout).
BrowserKey browser_key(guint keyval, guint latin, GdkModifierType state);
void attach_browser_keys(WebKitWebView* view);

// find_bar.cpp: the view's find bar, made on first use.
void open_find_bar(WebKitWebView* view);
// The next or previous match of the bar's text; opens the bar when it has none.
void find_again(WebKitWebView* view, bool forward);

// attention.cpp: the window asks for the user's attention (urgency hint) while it is not
// the active one, and stops once it is.
void request_attention(WebKitWebView* view);
void clear_attention_when_active(GtkWidget* window);

// recovery.cpp: after a crashed web process the view loads its page (or the start address)
// again, within the core's limits; for a hung one the user is asked first.
void watch_web_process(WebKitWebView* view, const std::string& start_address);
// The question about a hung page: Enter gives its default, Wait, and only Reload loads the
// page again (closing the dialog waits too), so that nothing typed is lost by accident.
enum HangAnswer : int { kHangWait = 1, kHangReload = 2 };
inline constexpr int kHangQuestionDefault = kHangWait;
bool hang_answer_reloads(int response) noexcept;

// The question about a hang for the page ping: shown unless it is up already; closed when
// the page answers again.
void ask_about_hang_unless_asked(WebKitWebView* view);
void close_hang_question(WebKitWebView* view);

// page_ping.cpp: while the view's window is shown, the page is pinged (the core's PagePing),
// and one unanswered for the grace period asks the question above.
void ping_page_while_shown(WebKitWebView* view);
// A ping unanswered for the grace period: the page's process is hung even if the engine
// has not noticed.
bool page_ping_overdue(WebKitWebView* view) noexcept;
// The user answered the question (Wait, or closed it): the next no sooner than a grace period.
void page_question_answered(WebKitWebView* view);

// failed_loads.cpp: a top-level load the network failed shows a page of ours and is tried
// again by itself. retry_failed_load is the reload keys' way: true when a failed load was
// shown (and is now tried again, unless an attempt is already loading).
void watch_failed_loads(WebKitWebView* view);
bool retry_failed_load(WebKitWebView* view);
// Whether the failed load of `failed` sent a form: the last navigation the policy let through
// was a POST of that very address. Such a load is never sent again by itself.
bool sent_a_form(std::string_view method, std::string_view address, std::string_view failed) noexcept;

}  // namespace shell::gtk
