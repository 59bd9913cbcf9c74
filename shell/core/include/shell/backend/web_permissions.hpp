// Web permissions a page asks the user for (camera, microphone, location, notifications,
// clipboard reading) on a backend whose engine has no prompt of its own, and on both
// backends the client's own question about downloads past the few a page may start unasked
// (downloads.hpp): what the prompt says, the answers the user gave, and the text those
// answers are kept in between runs (the backend reads and writes the file).
#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/expected.hpp"

namespace shell {

enum class WebPermission { kCamera, kMicrophone, kLocation, kNotifications, kClipboardRead, kDownloads };

// One request of a page: the asking document's origin ("https://host") and what it asks for
// (camera and microphone may come together). An empty list asks for nothing.
struct WebPermissionRequest {
  std::string origin;
  std::vector<WebPermission> kinds;
};

// The question already put (or waiting to be put) to the user that a new request joins, as its
// index in `pending`: one of the same origin asking for the same kinds, in any order. The one
// answer then settles them all, so a page that asks again and again gets one question.
// Nothing when the request needs a question of its own.
std::optional<std::size_t> joined_question(const std::vector<WebPermissionRequest>& pending,
                                           const WebPermissionRequest& request);

// "<host> wants to use your camera and microphone", "... send notifications", "... download
// several files" and so on.
std::string permission_prompt_text(std::string_view host, const std::vector<WebPermission>& kinds);

// The user's answers, per origin and kind.
class WebPermissionAnswers {
 public:
  // The answers kept in `text` (what to_text wrote), or why they cannot be trusted. Any
  // fault rejects the whole text: a damaged store grants nothing and asks again.
  static base::expected<WebPermissionAnswers, std::string> from_text(std::string_view text);
  std::string to_text() const;
  // The origins given an answer for the kind: allowed, or refused.
  std::vector<std::string> origins(WebPermission kind, bool allowed) const;

  // The answer without asking: false when any kind asked for was refused to this origin,
  // true when every kind was allowed, nothing when the user has to be asked.
  std::optional<bool> recall(const WebPermissionRequest& request) const;
  // The user's answer holds for each kind of the request.
  void remember(const WebPermissionRequest& request, bool allowed);
  // Whether the origin was allowed any of these kinds (a page that may use the camera may
  // see the names of the devices).
  bool allowed_any(std::string_view origin, const std::vector<WebPermission>& kinds) const;

 private:
  std::map<std::pair<std::string, WebPermission>, bool, std::less<>> answers_;
};

}  // namespace shell
