// Per-monitor DPI. The functions that newer Windows versions add are looked up at run time,
// so the program still starts where they are missing (it then scales by the system DPI).
#include <cmath>

#include "win32/backend.hpp"
#include "win32/support/system_library.hpp"

namespace shell::win32 {
namespace {

constexpr UINT kDefaultDpi = USER_DEFAULT_SCREEN_DPI;

}  // namespace

void declare_dpi_awareness() noexcept {
  // Newest first; only the first function's result decides anything (V2 may be refused on
  // builds that know the function but not that context, so try plain per-monitor next).
  using SetContext = BOOL(WINAPI*)(HANDLE);
  if (auto set_context = system_function<SetContext>(L"user32.dll", "SetProcessDpiAwarenessContext")) {
    const auto context = [](LONG_PTR value) { return reinterpret_cast<HANDLE>(value); };
    if (!set_context(context(-4))) set_context(context(-3));  // PER_MONITOR_AWARE_V2, then PER_MONITOR_AWARE
    return;
  }
  using SetAwareness = HRESULT(WINAPI*)(int);
  if (auto set_awareness = system_function<SetAwareness>(L"shcore.dll", "SetProcessDpiAwareness")) {
    set_awareness(2);  // PROCESS_PER_MONITOR_DPI_AWARE
    return;
  }
  using SetAware = BOOL(WINAPI*)();
  if (auto set_aware = system_function<SetAware>(L"user32.dll", "SetProcessDPIAware")) set_aware();
}

UINT dpi_for_window(HWND window) noexcept {
  using GetDpi = UINT(WINAPI*)(HWND);
  if (auto get_dpi = system_function<GetDpi>(L"user32.dll", "GetDpiForWindow")) {
    if (const UINT dpi = get_dpi(window); dpi != 0) return dpi;
  }
  return dpi_for_monitor(MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST));
}

UINT dpi_for_monitor(HMONITOR monitor) noexcept {
  using GetDpi = HRESULT(WINAPI*)(HMONITOR, int, UINT*, UINT*);
  if (auto get_dpi = system_function<GetDpi>(L"shcore.dll", "GetDpiForMonitor")) {
    UINT x = 0, y = 0;
    if (SUCCEEDED(get_dpi(monitor, 0 /* MDT_EFFECTIVE_DPI */, &x, &y)) && x != 0) return x;
  }
  HDC screen = GetDC(nullptr);
  const int dpi = screen != nullptr ? GetDeviceCaps(screen, LOGPIXELSX) : 0;
  if (screen != nullptr) ReleaseDC(nullptr, screen);
  return dpi > 0 ? static_cast<UINT>(dpi) : kDefaultDpi;
}

SIZE outer_size(SIZE client, DWORD style, DWORD ex_style, UINT dpi) noexcept {
  RECT rect{0, 0, client.cx, client.cy};
  using Adjust = BOOL(WINAPI*)(RECT*, DWORD, BOOL, DWORD, UINT);
  if (auto adjust = system_function<Adjust>(L"user32.dll", "AdjustWindowRectExForDpi")) {
    adjust(&rect, style, FALSE, ex_style, dpi);
  } else {
    AdjustWindowRectEx(&rect, style, FALSE, ex_style);
  }
  return SIZE{rect.right - rect.left, rect.bottom - rect.top};
}

int scale(double logical, UINT dpi) noexcept {
  return static_cast<int>(std::lround(logical * dpi / kDefaultDpi));
}

}  // namespace shell::win32
