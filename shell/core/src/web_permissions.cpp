#include "shell/backend/web_permissions.hpp"

#include <algorithm>

namespace shell {
namespace {

bool asks(const WebPermissionRequest& request, WebPermission kind) {
  return std::find(request.kinds.begin(), request.kinds.end(), kind) != request.kinds.end();
}

// "ll" or "ll_TT" from "ll_TT.codeset@modifier"; empty for C, POSIX or nothing usable.
std::string language_of(std::string_view locale) {
  const auto end = locale.find_first_of(".@");
  std::string_view name = locale.substr(0, end);
  if (name.empty() || name == "C" || name == "POSIX") return {};
  const bool usable = std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
  });
  return usable ? std::string(name) : std::string();
}

}  // namespace

std::string permission_prompt_text(const WebPermissionRequest& request) {
  std::vector<std::string> wants;
  const bool camera = asks(request, WebPermission::kCamera);
  const bool microphone = asks(request, WebPermission::kMicrophone);
  if (camera && microphone) {
    wants.emplace_back("use your camera and microphone");
  } else if (camera) {
    wants.emplace_back("use your camera");
  } else if (microphone) {
    wants.emplace_back("use your microphone");
  }
  if (asks(request, WebPermission::kLocation)) wants.emplace_back("use your location");
  if (asks(request, WebPermission::kNotifications)) wants.emplace_back("send notifications");
  if (asks(request, WebPermission::kClipboardRead)) wants.emplace_back("read the clipboard");
  std::string text = request.host + " wants to ";
  for (std::size_t i = 0; i < wants.size(); ++i) {
    if (i > 0) text += i + 1 == wants.size() ? " and " : ", ";
    text += wants[i];
  }
  return text;
}

std::optional<bool> WebPermissionAnswers::recall(const WebPermissionRequest& request) const {
  if (request.kinds.empty()) return std::nullopt;
  bool all_allowed = true;
  for (const WebPermission kind : request.kinds) {
    const auto it = answers_.find(std::pair{request.host, kind});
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
  for (const WebPermission kind : request.kinds) answers_[std::pair{request.host, kind}] = allowed;
}

bool WebPermissionAnswers::allowed_any(std::string_view host, const std::vector<WebPermission>& kinds) const {
  return std::any_of(kinds.begin(), kinds.end(), [&](WebPermission kind) {
    const auto it = answers_.find(std::pair{std::string(host), kind});
    return it != answers_.end() && it->second;
  });
}

std::vector<std::string> locale_languages(const std::function<std::optional<std::string>(const char*)>& env) {
  const auto value = [&](const char* name) {
    auto found = env(name);
    return found ? *found : std::string();
  };
  std::string locale = value("LC_ALL");
  if (locale.empty()) locale = value("LC_MESSAGES");
  if (locale.empty()) locale = value("LANG");
  const std::string own = language_of(locale);
  std::vector<std::string> languages;
  const auto add = [&](std::string language) {
    if (!language.empty() && std::find(languages.begin(), languages.end(), language) == languages.end()) {
      languages.push_back(std::move(language));
    }
  };
  if (!own.empty()) {
    const std::string list = value("LANGUAGE");
    std::size_t start = 0;
    while (start <= list.size()) {
      const auto colon = list.find(':', start);
      const auto end = colon == std::string::npos ? list.size() : colon;
      add(language_of(std::string_view(list).substr(start, end - start)));
      start = end + 1;
    }
  }
  add(own);
  return languages;
}

}  // namespace shell
