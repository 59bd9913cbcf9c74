// A Win32 top-level window honouring a WindowSettings entry. Sizes are logical pixels,
// scaled by the DPI of the monitor the window opens on; the minimum and maximum sizes are
// enforced through WM_GETMINMAXINFO at the window's current DPI.
#include <algorithm>
#include <vector>

#include "base/check.hpp"
#include "win32/backend.hpp"
#include "win32/support/system_error_text.hpp"
#include "win32/support/utf16.hpp"

namespace shell::win32 {
namespace {

DWORD window_style(const WindowSettings& s) {
  DWORD style = s.decorations ? WS_OVERLAPPEDWINDOW : (WS_POPUP | WS_SYSMENU | WS_MINIMIZEBOX);
  if (!s.resizable) style &= ~static_cast<DWORD>(WS_THICKFRAME | WS_MAXIMIZEBOX);
  if (!s.maximizable) style &= ~static_cast<DWORD>(WS_MAXIMIZEBOX);
  if (!s.minimizable) style &= ~static_cast<DWORD>(WS_MINIMIZEBOX);
  return style;
}

DWORD window_ex_style(const WindowSettings& s) {
  DWORD ex_style = 0;
  if (s.alwaysOnTop) ex_style |= WS_EX_TOPMOST;
  if (s.skipTaskbar) ex_style |= WS_EX_TOOLWINDOW;
  return ex_style;
}

double clamp_logical(double value, const std::optional<double>& low, const std::optional<double>& high) {
  if (high) value = std::min(value, *high);
  if (low) value = std::max(value, *low);
  return value;
}

void limit_size(HWND window, const WindowRecord& record, MINMAXINFO& info) {
  const WindowSettings& s = record.settings;
  const UINT dpi = dpi_for_window(window);
  const auto style = static_cast<DWORD>(GetWindowLongPtrW(window, GWL_STYLE));
  const auto ex_style = static_cast<DWORD>(GetWindowLongPtrW(window, GWL_EXSTYLE));
  if (s.minWidth || s.minHeight) {
    const SIZE outer = outer_size(
        SIZE{scale(s.minWidth.value_or(0), dpi), scale(s.minHeight.value_or(0), dpi)}, style, ex_style, dpi);
    if (s.minWidth) info.ptMinTrackSize.x = outer.cx;
    if (s.minHeight) info.ptMinTrackSize.y = outer.cy;
  }
  if (s.maxWidth || s.maxHeight) {
    const SIZE outer = outer_size(
        SIZE{scale(s.maxWidth.value_or(0), dpi), scale(s.maxHeight.value_or(0), dpi)}, style, ex_style, dpi);
    if (s.maxWidth) info.ptMaxTrackSize.x = outer.cx;
    if (s.maxHeight) info.ptMaxTrackSize.y = outer.cy;
  }
}

}  // namespace

LRESULT CALLBACK window_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_NCCREATE) {
    const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lparam);
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
  auto* record = reinterpret_cast<WindowRecord*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (record == nullptr) return DefWindowProcW(window, message, wparam, lparam);
  CHECK(GetCurrentThreadId() == record->backend->ui_thread(), "a window's messages arrive on the UI thread");

  bool handled = false;
  record->backend->dispatch([&] {
    switch (message) {
      case WM_GETMINMAXINFO:
        limit_size(window, *record, *reinterpret_cast<MINMAXINFO*>(lparam));
        handled = true;
        break;
      case WM_DPICHANGED: {
        const RECT& suggested = *reinterpret_cast<const RECT*>(lparam);
        SetWindowPos(window, nullptr, suggested.left, suggested.top, suggested.right - suggested.left,
                     suggested.bottom - suggested.top, SWP_NOZORDER | SWP_NOACTIVATE);
        handled = true;
        break;
      }
      case WM_SIZE:
        if (record->web_view) record->web_view->fit_to_parent();
        page_ping_shown(*record, window, wparam != SIZE_MINIMIZED && IsWindowVisible(window) != FALSE);
        if (wparam == SIZE_MINIMIZED || wparam == SIZE_RESTORED || wparam == SIZE_MAXIMIZED)
          on_sight_changed(*record, wparam == SIZE_MINIMIZED);
        break;
      case WM_SHOWWINDOW:
        page_ping_shown(*record, window, wparam != FALSE && IsIconic(window) == FALSE);
        on_sight_changed(*record, wparam == FALSE || IsIconic(window) != FALSE);
        break;
      case WM_TIMER:
        if (wparam == kPagePingTimer) {
          on_page_ping_timer(*record, window);
          handled = true;
        } else if (wparam == kRetryTimer) {
          on_retry_timer(*record, window);
          handled = true;
        } else if (wparam == kDownloadWatchTimer) {
          if (record->web_view) {
            record->web_view->poll_downloads();
          } else {
            KillTimer(window, kDownloadWatchTimer);  // its downloads went with the web view
          }
          handled = true;
        }
        break;
      case kNetworkChangedMessage:
        on_network_changed(*record, window, wparam);
        handled = true;
        break;
      case WM_SETFOCUS:
        if (record->web_view) record->web_view->focus();
        break;
      case WM_MOVE:
      case WM_MOVING:
        if (record->web_view) record->web_view->parent_moved();
        break;
      case WM_SETTINGCHANGE:
        follow_system_theme(*record, window);
        break;
      case kDestroyWindowMessage:
        DestroyWindow(window);
        handled = true;
        break;
      case kReplaceWebViewMessage:
        replace_web_view(*record, window);
        handled = true;
        break;
      case kAskAboutHangMessage:
        ask_about_hang(window);
        handled = true;
        break;
      case kAskOwnQuestionMessage:
        ask_own_question(window);
        handled = true;
        break;
      case WM_DESTROY:
        record->web_view.reset();  // the controller closes while its window still exists
        remove_notice_icon(*record, window);
        break;
      case WM_NCDESTROY: {
        SetWindowLongPtrW(window, GWLP_USERDATA, 0);
        Win32Backend* backend = record->backend;
        const std::string label = record->label;
        backend->forget_window(label);  // releases the record and its icon; the last window ends the loop
        break;
      }
      default:
        break;
    }
  });
  return handled ? 0 : DefWindowProcW(window, message, wparam, lparam);
}

Result<HWND> new_native_window(HINSTANCE instance, WindowRecord* record, HWND parent) {
  const WindowSettings& s = record->settings;
  const DWORD style = window_style(s);
  const DWORD ex_style = window_ex_style(s);

  // The monitor the window opens on: the primary one, or the one its position names.
  POINT anchor{0, 0};
  const bool positioned = !s.center && s.x && s.y;
  if (positioned) anchor = POINT{static_cast<LONG>(*s.x), static_cast<LONG>(*s.y)};
  HMONITOR monitor = MonitorFromPoint(anchor, MONITOR_DEFAULTTOPRIMARY);
  const UINT dpi = dpi_for_monitor(monitor);

  const SIZE client{scale(clamp_logical(s.width, s.minWidth, s.maxWidth), dpi),
                    scale(clamp_logical(s.height, s.minHeight, s.maxHeight), dpi)};
  const SIZE outer = outer_size(client, style, ex_style, dpi);

  int x = CW_USEDEFAULT, y = CW_USEDEFAULT;
  MONITORINFO info{};
  info.cbSize = sizeof info;
  if (s.center && GetMonitorInfoW(monitor, &info)) {
    const RECT& work = info.rcWork;
    x = work.left + std::max<LONG>(0, (work.right - work.left - outer.cx) / 2);
    y = work.top + std::max<LONG>(0, (work.bottom - work.top - outer.cy) / 2);
  } else if (positioned) {
    x = scale(*s.x, dpi);
    y = scale(*s.y, dpi);
  }

  const auto title = to_utf16(s.title);
  if (!title)
    return base::unexpected(
        PlatformError{PlatformError::Kind::kWindow, "the title is not well-formed UTF-8"});
  HWND window = CreateWindowExW(ex_style, kWindowClass, title->c_str(), style, x, y, outer.cx, outer.cy,
                                parent, nullptr, instance, record);
  if (window == nullptr) {
    return base::unexpected(PlatformError{PlatformError::Kind::kWindow, os_error_text(GetLastError())});
  }
  if (!s.closable) {
    EnableMenuItem(GetSystemMenu(window, FALSE), SC_CLOSE, MF_BYCOMMAND | MF_DISABLED | MF_GRAYED);
  }
  if (record->icon)
    SendMessageW(window, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(record->icon.get()));
  // No separate large icon: Windows picks one for the taskbar by its own rules.
  SendMessageW(window, WM_SETICON, ICON_BIG, 0);
  return window;
}

void show_native_window(HWND window, const WindowSettings& s) {
  if (!s.visible) return;
  int command = SW_SHOWNORMAL;
  if (s.maximized) {
    command = SW_SHOWMAXIMIZED;
  } else if (!s.focus || !s.focusable) {
    command = SW_SHOWNOACTIVATE;
  }
  ShowWindow(window, command);
  UpdateWindow(window);
}

WindowIcon new_icon(const std::optional<Image>& picture) noexcept {
  if (!picture || picture->rgba.size() != std::size_t{picture->width} * picture->height * 4) return nullptr;
  BITMAPV5HEADER header{};
  header.bV5Size = sizeof header;
  header.bV5Width = static_cast<LONG>(picture->width);
  header.bV5Height = -static_cast<LONG>(picture->height);  // rows top to bottom
  header.bV5Planes = 1;
  header.bV5BitCount = 32;
  header.bV5Compression = BI_BITFIELDS;
  header.bV5RedMask = 0x00FF0000;
  header.bV5GreenMask = 0x0000FF00;
  header.bV5BlueMask = 0x000000FF;
  header.bV5AlphaMask = 0xFF000000;
  void* bits = nullptr;
  HDC screen = GetDC(nullptr);
  HBITMAP colour =
      CreateDIBSection(screen, reinterpret_cast<BITMAPINFO*>(&header), DIB_RGB_COLORS, &bits, nullptr, 0);
  ReleaseDC(nullptr, screen);
  if (colour == nullptr) return nullptr;
  auto* out = static_cast<std::uint8_t*>(bits);
  for (std::size_t i = 0; i < picture->rgba.size(); i += 4) {  // RGBA to BGRA
    out[i + 0] = picture->rgba[i + 2];
    out[i + 1] = picture->rgba[i + 1];
    out[i + 2] = picture->rgba[i + 0];
    out[i + 3] = picture->rgba[i + 3];
  }
  HBITMAP mask =
      CreateBitmap(static_cast<int>(picture->width), static_cast<int>(picture->height), 1, 1, nullptr);
  ICONINFO info{};
  info.fIcon = TRUE;
  info.hbmColor = colour;
  info.hbmMask = mask;
  WindowIcon icon(CreateIconIndirect(&info));
  DeleteObject(colour);
  if (mask != nullptr) DeleteObject(mask);
  return icon;
}

}  // namespace shell::win32
