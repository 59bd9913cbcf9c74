#include "windows_rules/theme.hpp"

namespace shell::windows_rules {

FrameTheme decide_frame_theme(WindowsVersion version, std::optional<FrameTheme> explicit_theme,
                              ThemeQueries& queries) {
  if (!dark_frames_supported(version)) return FrameTheme::kLight;
  if (explicit_theme) return *explicit_theme;
  bool dark_candidate = false;
  if (const auto light = queries.apps_use_light_theme()) {
    dark_candidate = *light == 0;
  } else {
    dark_candidate = queries.should_apps_use_dark_mode().value_or(false);
  }
  if (!dark_candidate) return FrameTheme::kLight;
  // A failing high-contrast query leaves the candidate as it is.
  return queries.high_contrast_on().value_or(false) ? FrameTheme::kLight : FrameTheme::kDark;
}

}  // namespace shell::windows_rules
