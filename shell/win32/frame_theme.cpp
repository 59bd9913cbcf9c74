#include "win32/frame_theme.hpp"

#include "win32/support/system_library.hpp"

namespace shell::win32 {
namespace {

using windows_rules::FrameTheme;
using windows_rules::WindowsVersion;

const char* ordinal(WORD n) noexcept {
  return reinterpret_cast<const char*>(static_cast<ULONG_PTR>(n));
}

class SystemThemeQueries final : public windows_rules::ThemeQueries {
 public:
  std::optional<std::uint32_t> apps_use_light_theme() override {
    DWORD value = 0;
    DWORD size = sizeof value;
    if (RegGetValueW(HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize",
                     L"AppsUseLightTheme", RRF_RT_REG_DWORD, nullptr, &value, &size) != ERROR_SUCCESS)
      return std::nullopt;
    return value;
  }
  std::optional<bool> should_apps_use_dark_mode() override {
    using Fn = bool(WINAPI*)();
    const auto should = system_function<Fn>(L"uxtheme.dll", ordinal(132));
    if (should == nullptr) return std::nullopt;
    return should();
  }
  std::optional<bool> high_contrast_on() override {
    HIGHCONTRASTA contrast{};
    contrast.cbSize = sizeof contrast;
    if (!SystemParametersInfoA(SPI_GETHIGHCONTRAST, sizeof contrast, &contrast, 0)) return std::nullopt;
    return (contrast.dwFlags & HCF_HIGHCONTRASTON) != 0;
  }
};

}  // namespace

WindowsVersion windows_version() noexcept {
  static const WindowsVersion kVersion = [] {
    WindowsVersion v;
    using Fn = LONG(WINAPI*)(OSVERSIONINFOW*);
    if (const auto get = system_function<Fn>(L"ntdll.dll", "RtlGetVersion")) {
      OSVERSIONINFOW info{};
      info.dwOSVersionInfoSize = sizeof info;
      if (get(&info) == 0) v = {info.dwMajorVersion, info.dwMinorVersion, info.dwBuildNumber};
    }
    return v;
  }();
  return kVersion;
}

void opt_into_dark_mode() noexcept {
  const WindowsVersion v = windows_version();
  bool opted_in = false;
  switch (windows_rules::dark_mode_opt_in(v)) {
    case windows_rules::DarkModeOptIn::kNone:
      return;
    case windows_rules::DarkModeOptIn::kSetPreferredAppMode: {
      using Fn = int(WINAPI*)(int);  // SetPreferredAppMode(AllowDark = 1)
      if (const auto set = system_function<Fn>(L"uxtheme.dll", ordinal(135))) {
        set(1);
        opted_in = true;
      }
      break;
    }
    case windows_rules::DarkModeOptIn::kAllowDarkModeForApp: {
      using Fn = bool(WINAPI*)(bool);
      if (const auto allow = system_function<Fn>(L"uxtheme.dll", ordinal(135))) {
        allow(true);
        opted_in = true;
      }
      break;
    }
  }
  // Ordinal 104 refreshes the policy just set. A system without ordinal 135 is not the
  // one these ordinals were taken from (104 may be something else there): leave it.
  if (!opted_in) return;
  using Refresh = void(WINAPI*)();
  if (const auto refresh = system_function<Refresh>(L"uxtheme.dll", ordinal(104))) refresh();
}

FrameTheme apply_frame_theme(HWND window, std::optional<FrameTheme> explicit_theme) noexcept {
  const WindowsVersion v = windows_version();
  if (!windows_rules::dark_frames_supported(v)) return FrameTheme::kLight;
  using AllowForWindow = bool(WINAPI*)(HWND, bool);
  if (const auto allow = system_function<AllowForWindow>(L"uxtheme.dll", ordinal(133))) allow(window, true);
  SystemThemeQueries queries;
  const FrameTheme theme = windows_rules::decide_frame_theme(v, explicit_theme, queries);
  using SetAttribute = HRESULT(WINAPI*)(HWND, DWORD, LPCVOID, DWORD);
  if (const auto set = system_function<SetAttribute>(L"dwmapi.dll", "DwmSetWindowAttribute")) {
    const BOOL dark = theme == FrameTheme::kDark;
    set(window, windows_rules::dark_mode_window_attribute(v), &dark, sizeof dark);
  }
  return theme;
}

void repaint_frame(HWND window) noexcept {
  // The caption is drawn for the other activation state and then for the one the window
  // is in; its activation itself does not change.
  const bool active = GetActiveWindow() == window;
  SendMessageW(window, WM_NCACTIVATE, active ? FALSE : TRUE, 0);
  SendMessageW(window, WM_NCACTIVATE, active ? TRUE : FALSE, 0);
}

}  // namespace shell::win32
