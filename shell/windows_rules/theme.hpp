// How a window's frame theme and its page's colour scheme follow the system. Portable: the
// Windows backend supplies the answers of the system queries.
#pragma once

#include <cstdint>
#include <optional>

namespace shell::windows_rules {

enum class FrameTheme : std::uint8_t { kLight, kDark };

struct WindowsVersion {
  std::uint32_t major = 0, minor = 0, build = 0;
};

// Dark frames exist from Windows 10 build 17763 on; before that nothing is attempted.
constexpr bool dark_frames_supported(WindowsVersion v) {
  return v.major == 10 && v.minor == 0 && v.build >= 17763;
}

// The process-wide opt-in when the event loop is created (then uxtheme ordinal 104).
enum class DarkModeOptIn : std::uint8_t {
  kNone,                 // unsupported system: no call at all
  kAllowDarkModeForApp,  // ordinal 135, earlier form, with true
  kSetPreferredAppMode,  // ordinal 135, later form, with 1 (allow dark)
};
constexpr DarkModeOptIn dark_mode_opt_in(WindowsVersion v) {
  if (!dark_frames_supported(v)) return DarkModeOptIn::kNone;
  return v.build >= 18362 ? DarkModeOptIn::kSetPreferredAppMode : DarkModeOptIn::kAllowDarkModeForApp;
}

// DWMWA_USE_IMMERSIVE_DARK_MODE: 20, or 19 before build 18986.
constexpr std::uint32_t dark_mode_window_attribute(WindowsVersion v) {
  return v.build < 18986 ? 19 : 20;
}

// The system's answers, asked only when the decision needs them.
class ThemeQueries {
 public:
  // DWORD "AppsUseLightTheme" of the current user; nullopt when it cannot be read.
  virtual std::optional<std::uint32_t> apps_use_light_theme() = 0;
  // uxtheme ordinal 132; nullopt when the entry point is missing.
  virtual std::optional<bool> should_apps_use_dark_mode() = 0;
  // HCF_HIGHCONTRASTON of SPI_GETHIGHCONTRAST; nullopt when the query fails.
  virtual std::optional<bool> high_contrast_on() = 0;

 protected:
  ~ThemeQueries() = default;
};

// The frame theme of a window: an explicit theme as given, otherwise the system's app mode
// unless high contrast is on. Light wherever dark frames are not supported.
FrameTheme decide_frame_theme(WindowsVersion version, std::optional<FrameTheme> explicit_theme,
                              ThemeQueries& queries);

// COREWEBVIEW2_PREFERRED_COLOR_SCHEME for a frame theme: the page matches the frame.
constexpr std::int32_t preferred_color_scheme(FrameTheme theme) {
  return theme == FrameTheme::kDark ? 2 : 1;
}

}  // namespace shell::windows_rules
