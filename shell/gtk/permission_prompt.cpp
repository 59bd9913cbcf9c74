// Web permissions on WebKitGTK. The engine has no prompt of its own and refuses every request
// nobody handles, where the Windows runtime asks the user. So a page's request for the
// camera, microphone, location, notifications or clipboard reading is held and put to the
// user in a small modal dialog on the window; the answer is remembered per origin and kind
// (permission_store.cpp) and applied again at the next start, notifications through the
// engine's own initial permissions so that the page reads "granted" unasked. Pointer lock
// stays with the engine's default; requests of other kinds (screen sharing among them) are
// refused.
//
// Notifications are shown by the engine's default handler (the desktop's notification
// service); a click on one raises the window, and one that arrives while the window is in
// the background marks it as wanting attention.
#include "permission_prompt.hpp"

#include <gdk/gdkx.h>

#include <cstdio>
#include <deque>
#include <vector>

#include "casts.hpp"
#include "dispatched.hpp"
#include "native_window.hpp"
#include "permission_store.hpp"
#include "shell/backend/navigation.hpp"
#include "shell/backend/web_permissions.hpp"
#include "web_view.hpp"

namespace shell::gtk {
namespace {

constexpr const char* kPromptsKey = "quillory-permission-prompts";
constexpr const char* kStoreKey = "quillory-permission-store";

// A request held until the user answers it, with the same requests that joined it meanwhile.
struct Held {
  WebKitPermissionRequest* request;  // one reference of ours
  WebPermissionRequest ask;
  std::string host;                                // named in the question
  std::vector<WebKitPermissionRequest*> joined{};  // one reference of ours each
};

void settle(Held& held, bool allowed);
void drop(Held& held);

// Per view: the dialog on screen and the requests waiting behind it.
struct Prompts {
  Prompts() = default;
  Prompts(const Prompts&) = delete;
  Prompts& operator=(const Prompts&) = delete;

  GtkWidget* dialog = nullptr;  // weak: cleared when the dialog goes
  std::optional<Held> shown;
  std::deque<Held> waiting;

  ~Prompts() {
    if (dialog != nullptr) {
      g_object_remove_weak_pointer(G_OBJECT(dialog), reinterpret_cast<gpointer*>(&dialog));
      gtk_widget_destroy(dialog);
    }
    // Dropping the last reference of an unanswered request refuses it.
    if (shown) drop(*shown);
    for (Held& held : waiting) drop(held);
  }
};

Prompts* prompts_of(WebKitWebView* view) {
  return static_cast<Prompts*>(g_object_get_data(cast<GObject>(view), kPromptsKey));
}

void answer(WebKitPermissionRequest* request, bool allowed) {
  if (allowed) {
    webkit_permission_request_allow(request);
  } else {
    webkit_permission_request_deny(request);
  }
}

void drop(Held& held) {
  g_object_unref(held.request);
  for (WebKitPermissionRequest* request : held.joined) g_object_unref(request);
  held.joined.clear();
}

// One answer settles the request and every one that joined it.
void settle(Held& held, bool allowed) {
  answer(held.request, allowed);
  for (WebKitPermissionRequest* request : held.joined) answer(request, allowed);
  drop(held);
}

struct Asker {
  std::string host;
  std::string origin;
};

// The view's top-level document, when the window may show that document.
std::optional<Asker> asking_document(WebKitWebView* view) {
  const ViewRecord* record = view_record(view);
  const char* uri = webkit_web_view_get_uri(view);
  if (record == nullptr || uri == nullptr) return std::nullopt;
  auto origin = trusted_bridge_origin(record->policy, uri);
  if (!origin) return std::nullopt;
  // A trusted origin is a bare "https://host[:port]": its host is what the question names.
  const auto trusted = url::parse(*origin);
  if (!trusted) return std::nullopt;
  return Asker{trusted->hostname(), std::move(*origin)};
}

PermissionStore* store_of(WebKitWebView* view) {
  return permission_store_of(webkit_web_view_get_context(view));
}

void show_next(WebKitWebView* view);

void on_response(GtkDialog* dialog, gint response, gpointer data) {
  auto* view = static_cast<WebKitWebView*>(data);
  Prompts* prompts = prompts_of(view);
  if (prompts == nullptr || prompts->dialog != cast<GtkWidget>(dialog) || !prompts->shown) return;
  Held held = std::move(*prompts->shown);
  prompts->shown.reset();
  const PermissionAnswer chosen = permission_answer(response);
  // Closing the dialog without choosing refuses this question only (with the requests that
  // joined it); a choice holds for the run.
  if (chosen.remembered) {
    if (PermissionStore* store = store_of(view)) store->remember(held.ask, chosen.allowed);
  }
  settle(held, chosen.allowed);
  g_object_remove_weak_pointer(G_OBJECT(prompts->dialog), reinterpret_cast<gpointer*>(&prompts->dialog));
  prompts->dialog = nullptr;
  gtk_widget_destroy(cast<GtkWidget>(dialog));
  show_next(view);
}

// Answers what the run's answers settle, and asks about the first request that is left.
void show_next(WebKitWebView* view) {
  Prompts* prompts = prompts_of(view);
  if (prompts == nullptr || prompts->dialog != nullptr) return;
  if (prompts->shown) {
    // Its dialog went without an answer (destroyed by someone else): refused, not remembered.
    settle(*prompts->shown, false);
    prompts->shown.reset();
  }
  while (!prompts->waiting.empty()) {
    Held held = std::move(prompts->waiting.front());
    prompts->waiting.pop_front();
    PermissionStore* store = store_of(view);
    if (const auto known = store == nullptr ? std::nullopt : store->answers().recall(held.ask)) {
      settle(held, *known);
      continue;
    }
    GtkWidget* window = gtk_widget_get_toplevel(cast<GtkWidget>(view));
    if (window == nullptr || gtk_widget_is_toplevel(window) == FALSE) {
      settle(held, false);
      continue;
    }
    const std::string question = permission_prompt_text(held.host, held.ask.kinds);
    GtkWidget* dialog =
        gtk_message_dialog_new(cast<GtkWindow>(window),
                               static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
                               GTK_MESSAGE_QUESTION, GTK_BUTTONS_NONE, "%s", question.c_str());
    gtk_message_dialog_format_secondary_text(cast<GtkMessageDialog>(dialog), "%s",
                                             "Your answer is remembered for this site.");
    // The question is the title too, so that it shows wherever the window's name does.
    gtk_window_set_title(cast<GtkWindow>(dialog), question.c_str());
    gtk_dialog_add_buttons(cast<GtkDialog>(dialog), "_Deny", GTK_RESPONSE_REJECT, "_Allow",
                           GTK_RESPONSE_ACCEPT, nullptr);
    // Enter refuses: allowing takes a deliberate choice.
    gtk_dialog_set_default_response(cast<GtkDialog>(dialog), kPermissionQuestionDefault);
    prompts->dialog = dialog;
    g_object_add_weak_pointer(G_OBJECT(dialog), reinterpret_cast<gpointer*>(&prompts->dialog));
    prompts->shown = std::move(held);
    g_signal_connect_object(dialog, "response", callback(dispatched<&on_response>()), view, GConnectFlags{});
    gtk_widget_show_all(dialog);
    return;
  }
}

// What a request asks for; nothing for a kind that is never put to the user.
std::optional<std::vector<WebPermission>> kinds_of(WebKitPermissionRequest* request) {
  if (WEBKIT_IS_NOTIFICATION_PERMISSION_REQUEST(request)) return std::vector{WebPermission::kNotifications};
  if (WEBKIT_IS_GEOLOCATION_PERMISSION_REQUEST(request)) return std::vector{WebPermission::kLocation};
  if (WEBKIT_IS_CLIPBOARD_PERMISSION_REQUEST(request)) return std::vector{WebPermission::kClipboardRead};
  if (WEBKIT_IS_USER_MEDIA_PERMISSION_REQUEST(request)) {
    auto* media = WEBKIT_USER_MEDIA_PERMISSION_REQUEST(request);
    // Sharing the screen is not offered.
    if (webkit_user_media_permission_is_for_display_device(media) != FALSE) return std::nullopt;
    std::vector<WebPermission> kinds;
    if (webkit_user_media_permission_is_for_video_device(media) != FALSE)
      kinds.push_back(WebPermission::kCamera);
    if (webkit_user_media_permission_is_for_audio_device(media) != FALSE)
      kinds.push_back(WebPermission::kMicrophone);
    if (kinds.empty()) return std::nullopt;
    return kinds;
  }
  return std::nullopt;
}

gboolean on_permission_request(WebKitWebView* view, WebKitPermissionRequest* request, gpointer) {
  Prompts* prompts = prompts_of(view);
  if (prompts == nullptr) return FALSE;
  // Pointer lock is the engine's to grant (it does, unasked, as the Windows runtime does).
  if (WEBKIT_IS_POINTER_LOCK_PERMISSION_REQUEST(request)) return FALSE;
  const auto asker = asking_document(view);
  PermissionStore* store = store_of(view);
  if (!asker || store == nullptr) {
    answer(request, false);  // a document the window may not show gets nothing
    return TRUE;
  }
  if (WEBKIT_IS_DEVICE_INFO_PERMISSION_REQUEST(request)) {
    // The names of cameras and microphones go to a page that may use one of them.
    answer(request,
           store->answers().allowed_any(asker->origin, {WebPermission::kCamera, WebPermission::kMicrophone}));
    return TRUE;
  }
  if (WEBKIT_IS_MEDIA_KEY_SYSTEM_PERMISSION_REQUEST(request)) {
    // Encrypted media plays without a question, as in the Windows runtime.
    answer(request, true);
    return TRUE;
  }
  auto kinds = kinds_of(request);
  if (!kinds) {
    (void)std::fprintf(stderr, "Quillory: a page asked for a permission that is not offered (%s); refused\n",
                       G_OBJECT_TYPE_NAME(request));
    answer(request, false);
    return TRUE;
  }
  WebPermissionRequest ask{asker->origin, std::move(*kinds)};
  // The same request again, while its question is shown or waiting, joins that question.
  std::vector<Held*> held;
  if (prompts->shown) held.push_back(&*prompts->shown);
  for (Held& waiting : prompts->waiting) held.push_back(&waiting);
  std::vector<WebPermissionRequest> pending;
  pending.reserve(held.size());
  for (const Held* h : held) pending.push_back(h->ask);
  if (const auto joins = joined_question(pending, ask)) {
    held[*joins]->joined.push_back(cast<WebKitPermissionRequest>(g_object_ref(request)));
    return TRUE;
  }
  prompts->waiting.push_back(
      Held{cast<WebKitPermissionRequest>(g_object_ref(request)), std::move(ask), asker->host});
  show_next(view);
  return TRUE;  // answered now or later, never by the engine's default
}

// The request could not be put to the user (the loop is ending, or the handling failed): it
// is refused, never left to the engine's default for its kind, which may grant it.
gboolean refuse_permission(WebKitWebView*, WebKitPermissionRequest* request, gpointer) {
  if (WEBKIT_IS_POINTER_LOCK_PERMISSION_REQUEST(request)) return FALSE;
  webkit_permission_request_deny(request);
  return TRUE;
}

// navigator.permissions.query() tells what the remembered answers say; unanswered is "prompt".
gboolean on_query_permission_state(WebKitWebView* view, WebKitPermissionStateQuery* query, gpointer) {
  Prompts* prompts = prompts_of(view);
  if (prompts == nullptr) return FALSE;
  const std::string_view name = webkit_permission_state_query_get_name(query);
  std::optional<WebPermission> kind;
  if (name == "notifications") kind = WebPermission::kNotifications;
  if (name == "geolocation") kind = WebPermission::kLocation;
  if (name == "camera") kind = WebPermission::kCamera;
  if (name == "microphone") kind = WebPermission::kMicrophone;
  if (name == "clipboard-read") kind = WebPermission::kClipboardRead;
  const auto asker = asking_document(view);
  PermissionStore* store = store_of(view);
  WebKitSecurityOrigin* origin = webkit_permission_state_query_get_security_origin(query);
  gchar* asking = origin == nullptr ? nullptr : webkit_security_origin_to_string(origin);
  const bool same = asking != nullptr && asker && asker->origin == asking;
  g_free(asking);
  if (!kind || !same || store == nullptr) return FALSE;
  const auto known = store->answers().recall({asker->origin, {*kind}});
  if (!known) return FALSE;
  webkit_permission_state_query_finish(
      query, *known ? WEBKIT_PERMISSION_STATE_GRANTED : WEBKIT_PERMISSION_STATE_DENIED);
  return TRUE;
}

void on_notification_clicked(WebKitNotification*, gpointer data) {
  GtkWidget* window = gtk_widget_get_toplevel(static_cast<GtkWidget*>(data));
  if (window == nullptr || gtk_widget_is_toplevel(window) == FALSE) return;
  // The click is the user's, but the desktop reports it without a time; on X11 a focus
  // request stamped with the last input this program saw would lose to any later focus
  // change, so it carries the server's current time.
  guint32 when = GDK_CURRENT_TIME;
  GdkWindow* native = gtk_widget_get_window(window);
  if (native != nullptr && GDK_IS_X11_WINDOW(native)) when = gdk_x11_get_server_time(native);
  gtk_window_present_with_time(cast<GtkWindow>(window), when);
}

gboolean on_show_notification(WebKitWebView* view, WebKitNotification* notification, gpointer) {
  request_attention(view);
  g_signal_connect_object(notification, "clicked", callback(&on_notification_clicked), view, GConnectFlags{});
  return FALSE;  // the engine shows it through the desktop's notification service
}

// The engine asks before it starts a web process; what it is told then holds in that process
// without a request (so Notification.permission reads "granted" at once).
void on_initialize_notification_permissions(WebKitWebContext* context, gpointer data) {
  auto& store = *static_cast<PermissionStore*>(data);
  const auto origins = [&](bool allowed) {
    GList* list = nullptr;
    for (const std::string& origin : store.answers().origins(WebPermission::kNotifications, allowed)) {
      list = g_list_prepend(list, webkit_security_origin_new_for_uri(origin.c_str()));
    }
    return list;
  };
  GList* allowed = origins(true);
  GList* refused = origins(false);
  webkit_web_context_initialize_notification_permissions(context, allowed, refused);
  g_list_free_full(allowed, [](gpointer origin) {
    webkit_security_origin_unref(static_cast<WebKitSecurityOrigin*>(origin));
  });
  g_list_free_full(refused, [](gpointer origin) {
    webkit_security_origin_unref(static_cast<WebKitSecurityOrigin*>(origin));
  });
}

}  // namespace

PermissionAnswer permission_answer(int response) noexcept {
  const bool chose = response == GTK_RESPONSE_ACCEPT || response == GTK_RESPONSE_REJECT;
  return {response == GTK_RESPONSE_ACCEPT, chose};
}

void put_permission_request(WebKitWebView* view, WebKitPermissionRequest* request, WebPermissionRequest ask,
                            std::string host) {
  Prompts* prompts = prompts_of(view);
  if (prompts == nullptr) {
    answer(request, false);
    return;
  }
  prompts->waiting.push_back(
      Held{cast<WebKitPermissionRequest>(g_object_ref(request)), std::move(ask), std::move(host)});
  show_next(view);
}

PermissionStore* permission_store_of(WebKitWebContext* context) noexcept {
  if (context == nullptr) return nullptr;
  return static_cast<PermissionStore*>(g_object_get_data(cast<GObject>(context), kStoreKey));
}

void attach_permission_store(WebKitWebContext* context, PermissionStore& store) {
  g_object_set_data(cast<GObject>(context), kStoreKey, &store);
  g_signal_connect(context, "initialize-notification-permissions",
                   callback(dispatched<&on_initialize_notification_permissions>()), &store);
}

void attach_permission_prompt(WebKitWebView* view) {
  g_object_set_data_full(cast<GObject>(view), kPromptsKey, new Prompts(),
                         [](gpointer data) { delete static_cast<Prompts*>(data); });
  g_signal_connect(view, "permission-request",
                   callback(dispatched<&on_permission_request, &refuse_permission>()), nullptr);
  g_signal_connect(view, "query-permission-state", callback(dispatched<&on_query_permission_state>()),
                   nullptr);
  g_signal_connect(view, "show-notification", callback(&on_show_notification), nullptr);
}

}  // namespace shell::gtk
