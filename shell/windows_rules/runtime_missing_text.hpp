// What the runtime-missing dialog says, and the error start-up reports after it.
// Portable: the Windows backend shows it, the unit tests run it on both targets.
#pragma once

#include <string>
#include <string_view>

namespace shell::windows_rules {

inline constexpr std::string_view kRuntimeDownloadPage =
    "https://developer.microsoft.com/en-us/microsoft-edge/webview2";
inline constexpr std::string_view kRuntimeMissingTitle = "Error";
inline constexpr std::string_view kRuntimeMissingError =
    "Could not find the webview runtime, make sure it is installed";

// The dialog's content as UTF-8, with the download page as a task-dialog link.
std::string runtime_missing_content();

}  // namespace shell::windows_rules
