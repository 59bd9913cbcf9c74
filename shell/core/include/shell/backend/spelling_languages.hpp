// The languages editable fields are spell-checked in, for a backend whose engine takes
// them from the program.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace shell {

// The user's languages from the locale settings, for spell checking: "en_US" and the like,
// without codeset or modifier, most wanted first. LANGUAGE (a colon-separated list) counts
// only when the locale itself is not "C" or "POSIX", as in message catalogues; after it
// come LC_ALL, else LC_MESSAGES, else LANG. Empty when no language is named.
std::vector<std::string> locale_languages(const std::function<std::optional<std::string>(const char*)>& env);

}  // namespace shell
