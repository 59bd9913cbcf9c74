#include "shell/backend/web_permissions.hpp"

#include <algorithm>
#include <array>

#include "url/url.hpp"

namespace shell {
namespace {

bool asks(const std::vector<WebPermission>& kinds, WebPermission kind) {
  return std::find(kinds.begin(), kinds.end(), kind) != kinds.end();
}

constexpr std::string_view kHeader = "quillory-permissions 1";

struct KindName {
  WebPermission kind;
  std::string_view name;
};
constexpr std::array<KindName, 6> kKindNames{{
    {WebPermission::kCamera, "camera"},
    {WebPermission::kMicrophone, "microphone"},
    {WebPermission::kLocation, "location"},
    {WebPermission::kNotifications, "notifications"},
    {WebPermission::kClipboardRead, "clipboard-read"},
    {WebPermission::kDownloads, "downloads"},
}};

std::string_view name_of(WebPermission kind) {
  for (const auto& [k, name] : kKindNames)
    if (k == kind) return name;
  return {};
}

std::optional<WebPermission> kind_named(std::string_view name) {
  for (const auto& [kind, n] : kKindNames)
    if (n == name) return kind;
  return std::nullopt;
}

// An origin as the engine serialises it, and nothing else: it parses, and its own origin
// is itself (so no path, user, query or default port sneaks in), and it is not opaque.
bool is_origin(std::string_view text) {
  if (text.empty() || text == "null") return false;
  const auto parsed = url::parse(text);
  return parsed.has_value() && parsed->origin() == text;
}

}  // namespace

base::expected<WebPermissionAnswers, std::string> WebPermissionAnswers::from_text(std::string_view text) {
  WebPermissionAnswers answers;
  std::size_t number = 0;
  bool header = false;
  const auto fault = [&](const std::string& what) {
    return base::unexpected("line " + std::to_string(number) + ": " + what);
  };
  while (!text.empty()) {
    const auto end = text.find('\n');
    if (end == std::string_view::npos) {
      ++number;
      return fault("the last line is cut off (no line end)");
    }
    const std::string_view line = text.substr(0, end);
    text.remove_prefix(end + 1);
    ++number;
    if (!header) {
      if (line != kHeader)
        return fault("not a permission store (the first line is not \"" + std::string(kHeader) + "\")");
      header = true;
      continue;
    }
    if (line.empty() || line.front() == '#') continue;
    const auto tab1 = line.find('\t');
    const auto tab2 = tab1 == std::string_view::npos ? tab1 : line.find('\t', tab1 + 1);
    if (tab2 == std::string_view::npos || line.find('\t', tab2 + 1) != std::string_view::npos)
      return fault("not three fields separated by tabs");
    const std::string_view answer = line.substr(0, tab1);
    const std::string_view kind_name = line.substr(tab1 + 1, tab2 - tab1 - 1);
    const std::string_view origin = line.substr(tab2 + 1);
    if (answer != "allow" && answer != "deny") return fault("the answer is neither allow nor deny");
    const auto kind = kind_named(kind_name);
    if (!kind) return fault("unknown kind of permission");
    if (!is_origin(origin)) return fault("not an origin");
    const auto [it, added] =
        answers.answers_.emplace(std::pair{std::string(origin), *kind}, answer == "allow");
    if (!added) return fault("a second answer for the same origin and kind");
  }
  if (!header) return base::unexpected(std::string("empty"));
  return answers;
}

std::string WebPermissionAnswers::to_text() const {
  std::string text(kHeader);
  text += "\n# The answers given to the pages' permission requests. Delete this file to forget them.\n";
  for (const auto& [key, allowed] : answers_) {
    if (!is_origin(key.first)) continue;  // nothing that would not read back
    text += allowed ? "allow\t" : "deny\t";
    text += name_of(key.second);
    text += '\t';
    text += key.first;
    text += '\n';
  }
  return text;
}

std::vector<std::string> WebPermissionAnswers::origins(WebPermission kind, bool allowed) const {
  std::vector<std::string> found;
  for (const auto& [key, answer] : answers_) {
    if (key.second == kind && answer == allowed && is_origin(key.first)) found.push_back(key.first);
  }
  return found;
}

std::string permission_prompt_text(std::string_view host, const std::vector<WebPermission>& kinds) {
  std::vector<std::string> wants;
  const bool camera = asks(kinds, WebPermission::kCamera);
  const bool microphone = asks(kinds, WebPermission::kMicrophone);
  if (camera && microphone) {
    wants.emplace_back("use your camera and microphone");
  } else if (camera) {
    wants.emplace_back("use your camera");
  } else if (microphone) {
    wants.emplace_back("use your microphone");
  }
  if (asks(kinds, WebPermission::kLocation)) wants.emplace_back("use your location");
  if (asks(kinds, WebPermission::kNotifications)) wants.emplace_back("send notifications");
  if (asks(kinds, WebPermission::kClipboardRead)) wants.emplace_back("read the clipboard");
  if (asks(kinds, WebPermission::kDownloads)) wants.emplace_back("download several files");
  std::string text = std::string(host) + " wants to ";
  for (std::size_t i = 0; i < wants.size(); ++i) {
    if (i > 0) text += i + 1 == wants.size() ? " and " : ", ";
    text += wants[i];
  }
  return text;
}

std::optional<std::size_t> joined_question(const std::vector<WebPermissionRequest>& pending,
                                           const WebPermissionRequest& request) {
  if (request.kinds.empty()) return std::nullopt;
  const auto covers = [](const std::vector<WebPermission>& all, const std::vector<WebPermission>& some) {
    return std::all_of(some.begin(), some.end(), [&](WebPermission kind) { return asks(all, kind); });
  };
  for (std::size_t i = 0; i < pending.size(); ++i) {
    const WebPermissionRequest& asked = pending[i];
    if (asked.origin == request.origin && covers(asked.kinds, request.kinds) &&
        covers(request.kinds, asked.kinds))
      return i;
  }
  return std::nullopt;
}

std::optional<bool> WebPermissionAnswers::recall(const WebPermissionRequest& request) const {
  if (request.kinds.empty()) return std::nullopt;
  bool all_allowed = true;
  for (const WebPermission kind : request.kinds) {
    const auto it = answers_.find(std::pair{request.origin, kind});
    if (it == answers_.end()) {
      all_allowed = false;
    } else if (!it->second) {
      return false;
    }
  }
  if (all_allowed) return true;
  return std::nullopt;
}

void WebPermissionAnswers::remember(const WebPermissionRequest& request, bool allowed) {
  for (const WebPermission kind : request.kinds) answers_[std::pair{request.origin, kind}] = allowed;
}

bool WebPermissionAnswers::allowed_any(std::string_view origin,
                                       const std::vector<WebPermission>& kinds) const {
  return std::any_of(kinds.begin(), kinds.end(), [&](WebPermission kind) {
    const auto it = answers_.find(std::pair{std::string(origin), kind});
    return it != answers_.end() && it->second;
  });
}

}  // namespace shell
