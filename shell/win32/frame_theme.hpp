// Dark or light window frames following the system's app mode, through the documented
// DWM attribute and uxtheme's unnamed dark-mode entry points (by ordinal, only on the
// builds that have them).
#pragma once

#include <windows.h>

#include <optional>

#include "windows_rules/theme.hpp"

namespace shell::win32 {

// RtlGetVersion, read once per process (GetVersionEx lies to unmanifested programs).
windows_rules::WindowsVersion windows_version() noexcept;

// When the event loop is created: the process allows dark mode.
void opt_into_dark_mode() noexcept;

// At a window's creation and on WM_SETTINGCHANGE: decides the frame theme, applies it to
// the window and returns it.
windows_rules::FrameTheme apply_frame_theme(HWND window,
                                            std::optional<windows_rules::FrameTheme> explicit_theme) noexcept;
// Draws the window's frame again at once after its theme changed: Windows 10 otherwise shows
// the new caption colour only at the next activation change.
void repaint_frame(HWND window) noexcept;

}  // namespace shell::win32
