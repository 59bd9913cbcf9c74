// The permission questions put to the user: the page's requests and the client's own.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <string>

#include "shell/backend/web_permissions.hpp"

namespace shell::gtk {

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

}  // namespace shell::gtk
