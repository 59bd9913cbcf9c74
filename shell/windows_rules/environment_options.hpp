// The values of the WebView2 environment options object for a web view. Portable; the
// Windows backend hands them to the runtime through its COM options object.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "windows_rules/browser_arguments.hpp"

namespace shell::windows_rules {

// The oldest runtime the program is built against; the runtime may be newer.
inline constexpr std::string_view kTargetCompatibleBrowserVersion = "143.0.3650.58";

struct EnvironmentOptionValues {
  std::string additional_browser_arguments;
  std::string language;
  std::string target_compatible_browser_version{kTargetCompatibleBrowserVersion};
  bool allow_single_sign_on_using_os_primary_account = false;
  // A second copy of the program shares the folder.
  bool exclusive_user_data_folder_access = false;
  bool is_custom_crash_reporting_enabled = false;
  bool enable_tracking_prevention = true;
  bool are_browser_extensions_enabled = false;
  std::int32_t channel_search_kind = 0;  // most stable first
  std::uint32_t release_channels = 0xF;  // stable, beta, dev and canary
  std::int32_t scroll_bar_style = 0;     // the runtime's default
  friend bool operator==(const EnvironmentOptionValues&, const EnvironmentOptionValues&) = default;
};

// What a window's web-view settings make of the options.
struct WebViewEnvironmentSettings {
  BrowserArgumentSettings arguments;
  bool browser_extensions_enabled = false;
  bool fluent_overlay_scroll_bars = false;
};

EnvironmentOptionValues environment_option_values(const WebViewEnvironmentSettings& settings,
                                                  std::string language);

}  // namespace shell::windows_rules
