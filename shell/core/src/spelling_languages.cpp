#include "shell/backend/spelling_languages.hpp"

#include <algorithm>
#include <string_view>

#include "base/ascii.hpp"

namespace shell {
namespace {

// "ll" or "ll_TT" from "ll_TT.codeset@modifier"; empty for C, POSIX or nothing usable.
std::string language_of(std::string_view locale) {
  const auto end = locale.find_first_of(".@");
  std::string_view name = locale.substr(0, end);
  if (name.empty() || name == "C" || name == "POSIX") return {};
  const bool usable =
      std::all_of(name.begin(), name.end(), [](char c) { return base::is_ascii_alpha(c) || c == '_'; });
  return usable ? std::string(name) : std::string();
}

}  // namespace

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
