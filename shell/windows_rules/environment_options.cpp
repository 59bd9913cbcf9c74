#include "windows_rules/environment_options.hpp"

namespace shell::windows_rules {

EnvironmentOptionValues environment_option_values(const WebViewEnvironmentSettings& settings,
                                                  std::string language) {
  EnvironmentOptionValues values;
  values.additional_browser_arguments = browser_arguments(settings.arguments);
  values.language = std::move(language);
  values.are_browser_extensions_enabled = settings.browser_extensions_enabled;
  values.scroll_bar_style = settings.fluent_overlay_scroll_bars ? 1 : 0;
  return values;
}

}  // namespace shell::windows_rules
