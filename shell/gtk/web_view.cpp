// The WebKitGTK web view of a window and how its navigations are decided.
//
// Frames: WebKitGTK's decide-policy reports navigations of the top-level document and of
// frames alike, and its navigation action does not say which frame navigates. Letting every
// frame navigation through would let a page's redirect or link escape the navigation policy
// whenever the engine reports it without a frame, so this backend fails closed: every
// navigation action is put to the policy, frames included. A frame of a page can therefore
// show only addresses the policy allows (on this system an iframe to another host, and
// "about:blank" or srcdoc frames, stay empty), where the Windows backend does not ask about
// frames at all. Sub-resource requests (images, scripts, fetches, sockets) are not
// navigations and are never put to the policy.
#include "web_view.hpp"

#include "casts.hpp"
#include "dispatched.hpp"
#include "failed_loads.hpp"
#include "page_bridge.hpp"
#include "page_print.hpp"
#include "permission_prompt.hpp"
#include "shell/backend/navigation.hpp"
#include "shell/backend/web_view_settings.hpp"

namespace shell::gtk {
namespace {

constexpr const char* kRecordKey = "quillory-view";

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                          gpointer data) {
  auto& hooks = *static_cast<ViewRecord*>(data);
  switch (type) {
    case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION: {
      // Redirects arrive here too, as new navigation actions.
      WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
          cast<WebKitNavigationPolicyDecision>(decision));
      WebKitURIRequest* request = webkit_navigation_action_get_request(action);
      const char* uri = webkit_uri_request_get_uri(request);
      if (uri != nullptr && allows_navigation(hooks.policy, uri)) {
        const char* method = webkit_uri_request_get_http_method(request);
        hooks.last_navigation_address = uri;
        hooks.last_navigation_method = method == nullptr ? "GET" : method;
        if (webkit_navigation_action_is_user_gesture(action) != FALSE)
          hooks.last_user_navigation_address = uri;
        webkit_policy_decision_use(decision);
      } else {
        // Silently: no message, no error page; the view keeps its document.
        webkit_policy_decision_ignore(decision);
      }
      return TRUE;
    }
    case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION:
      // Requests for new windows open nothing.
      webkit_policy_decision_ignore(decision);
      return TRUE;
    default:
      return FALSE;  // responses: the engine's default
  }
}

// The policy could not be asked (the loop is ending, or it failed): load nothing more.
gboolean refuse_decision(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType, gpointer) {
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

// Requests for new windows (window.open, target=_blank ...) get no window.
GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction*, gpointer) {
  return nullptr;
}

// The page's window.close() (when the engine honours it itself).
void on_close(WebKitWebView* view, gpointer) {
  close_window_of(view);
}

// Touchpad pinches would scale the page; page zoom is off unless the window asks for it.
gboolean on_event(GtkWidget*, GdkEvent* event, gpointer) {
  return event->type == GDK_TOUCHPAD_PINCH ? TRUE : FALSE;
}

}  // namespace

ViewRecord* view_record(WebKitWebView* view) noexcept {
  return static_cast<ViewRecord*>(g_object_get_data(cast<GObject>(view), kRecordKey));
}

void close_window_of(WebKitWebView* view) {
  GtkWidget* window = gtk_widget_get_toplevel(cast<GtkWidget>(view));
  if (window == nullptr || gtk_widget_is_toplevel(window) == FALSE) return;
  // Out of the engine's signal first: the window and its view go in the next idle turn.
  g_idle_add_full(
      G_PRIORITY_HIGH_IDLE,
      [](gpointer data) -> gboolean {
        gtk_widget_destroy(static_cast<GtkWidget*>(data));
        return G_SOURCE_REMOVE;
      },
      g_object_ref(window), g_object_unref);
}

GtkWidget* new_web_view(GtkBackend& backend, WebKitWebContext* context, const WindowSettings& s,
                        NavigationPolicy policy) {
  // WebKitGTK has no status bar, download interface or autofill of its own, and takes
  // no app-region areas; the rest of the behaviour maps onto its settings and signals.
  const WebViewBehaviour behaviour = web_view_behaviour(s);
  WebKitSettings* settings = webkit_settings_new();
  // Developer extras give the inspector, its keys and its context-menu entry.
  webkit_settings_set_enable_developer_extras(settings, behaviour.dev_tools ? TRUE : FALSE);
  webkit_settings_set_enable_javascript(settings, behaviour.script ? TRUE : FALSE);
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  webkit_settings_set_enable_back_forward_navigation_gestures(settings,
                                                              behaviour.swipe_navigation ? TRUE : FALSE);
  if (behaviour.user_agent) webkit_settings_set_user_agent(settings, behaviour.user_agent->c_str());
  // Calls, media and encrypted media as the Windows runtime has them; WebKitGTK ships some off.
  webkit_settings_set_enable_webrtc(settings, behaviour.real_time_communication ? TRUE : FALSE);
  webkit_settings_set_enable_media_stream(settings, behaviour.real_time_communication ? TRUE : FALSE);
  webkit_settings_set_enable_media_capabilities(settings, behaviour.media_capabilities ? TRUE : FALSE);
  webkit_settings_set_enable_encrypted_media(settings, behaviour.encrypted_media ? TRUE : FALSE);

  WebKitUserContentManager* content = new_page_content(backend);
  GtkWidget* view =
      static_cast<GtkWidget*>(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "settings", settings,
                                           "user-content-manager", content, nullptr));
  g_object_unref(settings);
  WebKitWebView* web_view = cast<WebKitWebView>(view);
  g_object_set_data_full(cast<GObject>(view), kRecordKey,
                         new ViewRecord{&backend, s.label, std::move(policy)},
                         [](gpointer data) { delete static_cast<ViewRecord*>(data); });
  connect_page_messages(content, web_view);
  g_object_unref(content);

  if (s.backgroundColor) {
    const GdkRGBA color{s.backgroundColor->r / 255.0, s.backgroundColor->g / 255.0,
                        s.backgroundColor->b / 255.0, s.backgroundColor->a / 255.0};
    webkit_web_view_set_background_color(web_view, &color);
  } else if (s.transparent) {
    const GdkRGBA clear{0, 0, 0, 0};
    webkit_web_view_set_background_color(web_view, &clear);
  }
  // With the platform's own drop handling on, dropped files never reach the page.
  if (!behaviour.allow_external_drop) gtk_drag_dest_unset(view);

  g_signal_connect(view, "decide-policy", callback(dispatched<&on_decide_policy, &refuse_decision>()),
                   view_record(web_view));
  g_signal_connect(view, "create", callback(&on_create), nullptr);
  g_signal_connect(view, "close", callback(&on_close), nullptr);
  watch_failed_loads(web_view);
  if (!behaviour.pinch_zoom) g_signal_connect(view, "event", callback(&on_event), nullptr);
  attach_permission_prompt(web_view);
  throttle_script_prints(web_view);
  return view;
}

}  // namespace shell::gtk
