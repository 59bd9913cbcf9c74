// A notification the page shows while the window is not in the foreground flashes its
// taskbar button until the window comes to the foreground again, the counterpart of the
// urgency hint on Linux. The runtime shows the notification itself.
#include "win32/backend.hpp"

namespace shell::win32 {

void on_notification_shown(HWND window) {
  if (GetForegroundWindow() == window) return;  // the user is looking at it
  FLASHWINFO flash{};
  flash.cbSize = sizeof flash;
  flash.hwnd = window;
  flash.dwFlags = FLASHW_TRAY | FLASHW_TIMERNOFG;
  FlashWindowEx(&flash);
}

}  // namespace shell::win32
