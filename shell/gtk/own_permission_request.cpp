// A question of the client's own (not the engine's) put to the user through the same dialog,
// queue and remembered answers as the engine's permission requests: a WebKitPermissionRequest
// whose allow and deny call back into the client. Dropped unanswered, it is refused.
#include <functional>
#include <memory>

#include "casts.hpp"
#include "permission_prompt.hpp"

namespace shell::gtk {
namespace {

struct OwnRequest {
  GObject parent;
  std::function<void(bool)>* settle;  // null once settled
};

struct OwnRequestClass {
  GObjectClass parent;
};

void settle(WebKitPermissionRequest* request, bool allowed) {
  auto* own = reinterpret_cast<OwnRequest*>(request);
  std::unique_ptr<std::function<void(bool)>> once(own->settle);
  own->settle = nullptr;
  if (once) (*once)(allowed);
}

void own_request_iface_init(gpointer g_iface, gpointer) {
  auto* iface = static_cast<WebKitPermissionRequestIface*>(g_iface);
  iface->allow = [](WebKitPermissionRequest* request) { settle(request, true); };
  iface->deny = [](WebKitPermissionRequest* request) { settle(request, false); };
}

void own_request_finalize(GObject* object) {
  settle(reinterpret_cast<WebKitPermissionRequest*>(object), false);
  G_OBJECT_CLASS(g_type_class_peek_parent(G_OBJECT_GET_CLASS(object)))->finalize(object);
}

void own_request_class_init(gpointer klass, gpointer) {
  static_cast<GObjectClass*>(klass)->finalize = own_request_finalize;
}

GType own_request_get_type() {
  static const GType kType = [] {
    const GType registered =
        g_type_register_static_simple(G_TYPE_OBJECT, "QuilloryOwnPermissionRequest", sizeof(OwnRequestClass),
                                      own_request_class_init, sizeof(OwnRequest), nullptr, GTypeFlags{});
    const GInterfaceInfo info{own_request_iface_init, nullptr, nullptr};
    g_type_add_interface_static(registered, WEBKIT_TYPE_PERMISSION_REQUEST, &info);
    return registered;
  }();
  return kType;
}

}  // namespace

void ask_own_permission(WebKitWebView* view, WebPermissionRequest ask, std::string host,
                        std::function<void(bool)> on_answer) {
  auto* own = static_cast<OwnRequest*>(g_object_new(own_request_get_type(), nullptr));
  own->settle = new std::function<void(bool)>(std::move(on_answer));
  put_permission_request(view, cast<WebKitPermissionRequest>(own), std::move(ask), std::move(host));
  g_object_unref(own);  // the prompt holds its own reference while the question waits
}

}  // namespace shell::gtk
