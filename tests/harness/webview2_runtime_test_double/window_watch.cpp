// Part of the WebView2 runtime test double; runtime_double.hpp says what it models. Not the
// runtime's: what a test needs to see the program do to its own window, and to do to it as the
// user would (minimise it, put another window in front).
#include "../import_patch.hpp"
#include "runtime_double.hpp"

namespace runtime_double {

HWND g_front = nullptr;

namespace {

const char* which(HWND window) {
  if (window == nullptr) return "none";
  if (window == g_parent) return "window";
  if (window == g_front) return "other";
  return "unknown";
}

using FlashFn = BOOL(WINAPI*)(PFLASHWINFO);
FlashFn g_flash = nullptr;

BOOL WINAPI flash_recorder(PFLASHWINFO info) {
  if (info == nullptr) {
    record("flash_window window=(null)");
    return g_flash ? g_flash(info) : FALSE;
  }
  char flags[16];
  std::snprintf(flags, sizeof flags, "0x%lX", static_cast<unsigned long>(info->dwFlags));
  record(std::string("flash_window window=") + which(info->hwnd) + " flags=" + flags +
         " count=" + std::to_string(info->uCount) + " timeout=" + std::to_string(info->dwTimeout) +
         " foreground=" + which(GetForegroundWindow()));
  return g_flash ? g_flash(info) : FALSE;
}

using NotifyFn = BOOL(WINAPI*)(DWORD, PNOTIFYICONDATAW);
NotifyFn g_notify = nullptr;

BOOL WINAPI notify_recorder(DWORD message, PNOTIFYICONDATAW data) {
  const char* name = message == NIM_ADD      ? "add"
                     : message == NIM_MODIFY ? "modify"
                     : message == NIM_DELETE ? "delete"
                                             : "other";
  if (data == nullptr) {
    record(std::string("notify_icon message=") + name + " window=(null)");
    return g_notify ? g_notify(message, data) : FALSE;
  }
  char flags[16];
  std::snprintf(flags, sizeof flags, "0x%X", data->uFlags);
  const bool info = (data->uFlags & NIF_INFO) != 0;
  record(std::string("notify_icon message=") + name + " window=" + which(data->hWnd) + " flags=" + flags +
         " title=" + (info ? field(data->szInfoTitle) : std::string()) +
         " text=" + (info ? field(data->szInfo) : std::string()));
  return g_notify ? g_notify(message, data) : FALSE;
}

using import_patch::replace_import;

LRESULT CALLBACK front_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  return DefWindowProcW(window, message, wparam, lparam);
}

}  // namespace

void watch_flash_window() {
  if (env(L"QUILLORY_WV2_DOUBLE_WATCH_FLASH").empty() || g_flash != nullptr) return;
  g_flash = reinterpret_cast<FlashFn>(
      replace_import("user32.dll", "FlashWindowEx", reinterpret_cast<void*>(&flash_recorder)));
  if (g_flash == nullptr) record("flash_window window=(not_imported)");
}

void watch_notices() {
  if (env(L"QUILLORY_WV2_DOUBLE_WATCH_NOTICES").empty() || g_notify != nullptr) return;
  g_notify = reinterpret_cast<NotifyFn>(
      replace_import("shell32.dll", "Shell_NotifyIconW", reinterpret_cast<void*>(&notify_recorder)));
  if (g_notify == nullptr) record("notify_icon message=(not_imported)");
}

// "window minimize|restore|hide|show": as the user (or the taskbar) would do it.
void raise_window_action(int index, const std::vector<std::string>& f) {
  const std::string action = f.size() > 1 ? f[1] : "";
  int command = -1;
  if (action == "minimize") command = SW_MINIMIZE;
  if (action == "restore") command = SW_RESTORE;
  if (action == "hide") command = SW_HIDE;
  if (action == "show") command = SW_SHOW;
  if (command >= 0) ShowWindow(g_parent, command);
  record("window " + std::to_string(index) + " " + (command >= 0 ? action : "(unknown)") +
         " done=" + (command >= 0 ? "1" : "0") + " iconic=" + (IsIconic(g_parent) != FALSE ? "1" : "0"));
}

// "foreground other|window": another top-level window of the process (made once), or the
// program's window, comes to the front.
void raise_foreground(int index, const std::vector<std::string>& f) {
  const bool other = f.size() > 1 && f[1] == "other";
  if (other && g_front == nullptr) {
    WNDCLASSW front_class{};
    front_class.lpfnWndProc = front_procedure;
    front_class.hInstance = GetModuleHandleW(nullptr);
    front_class.lpszClassName = L"webview2.runtime.test.double.front";
    RegisterClassW(&front_class);
    g_front = CreateWindowExW(0, front_class.lpszClassName, L"Another window", WS_OVERLAPPEDWINDOW, 0, 0, 200,
                              150, nullptr, nullptr, front_class.hInstance, nullptr);
  }
  HWND target = other ? g_front : g_parent;
  if (target != nullptr) {
    ShowWindow(target, SW_SHOW);
    SetForegroundWindow(target);
    SetActiveWindow(target);
  }
  record("foreground " + std::to_string(index) + " " + (other ? "other" : "window") +
         " is_foreground=" + (target != nullptr && GetForegroundWindow() == target ? "1" : "0"));
}

}  // namespace runtime_double
