// Loaded into the program's process by window-icon-probe (export watch_frame_theme): records
// the frame-theme calls the program itself makes when the user's app mode changes. It
// replaces the program's own import of GetProcAddress, so that the uxtheme entry points the
// program looks up by ordinal and DwmSetWindowAttribute come back as recorders, and its
// import of SendMessageW, to see the frame being redrawn. The uxtheme recorders do not call
// through (Wine has no such ordinals); DwmSetWindowAttribute does. Then it switches the
// app mode to dark and tells the window, as Windows does.
//
// Record lines: "uxtheme ORDINAL", "dwm_attribute ATTRIBUTE VALUE", "ncactivate WPARAM", then
// "switched" once the window has handled the change.
#include <windows.h>

#include <cstdio>
#include <cstring>

#include "../../harness/import_patch.hpp"
#include "reader_call.hpp"

namespace {

// Function pointers of other types, through void* (as GetProcAddress results are used).
template <class To, class From>
To function_cast(From f) {
  return reinterpret_cast<To>(reinterpret_cast<void*>(f));
}

wchar_t g_out[MAX_PATH];
HWND g_window = nullptr;

void note(const char* line) {
  HANDLE file = CreateFileW(g_out, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  DWORD written = 0;
  WriteFile(file, line, static_cast<DWORD>(std::strlen(line)), &written, nullptr);
  WriteFile(file, "\n", 1, &written, nullptr);
  CloseHandle(file);
}

template <int Ordinal>
ULONG_PTR WINAPI uxtheme_recorder(ULONG_PTR, ULONG_PTR) {
  char line[32];
  std::snprintf(line, sizeof line, "uxtheme %d", Ordinal);
  note(line);
  return 0;  // "no dark mode wanted", "not allowed": the answers of a system without them
}

using SetAttribute = HRESULT(WINAPI*)(HWND, DWORD, LPCVOID, DWORD);
SetAttribute g_set_attribute = nullptr;
HRESULT WINAPI dwm_recorder(HWND window, DWORD attribute, LPCVOID value, DWORD size) {
  char line[64];
  std::snprintf(
      line, sizeof line, "dwm_attribute %lu %ld", static_cast<unsigned long>(attribute),
      value != nullptr && size == sizeof(BOOL) ? static_cast<long>(*static_cast<const BOOL*>(value)) : -1L);
  if (window == g_window) note(line);
  return g_set_attribute ? g_set_attribute(window, attribute, value, size) : E_NOTIMPL;
}

using GetProc = FARPROC(WINAPI*)(HMODULE, LPCSTR);
GetProc g_get_proc = nullptr;
FARPROC WINAPI get_proc_recorder(HMODULE module, LPCSTR name) {
  const FARPROC real = g_get_proc(module, name);
  if (module != nullptr && module == GetModuleHandleW(L"uxtheme.dll") && IS_INTRESOURCE(name)) {
    switch (reinterpret_cast<ULONG_PTR>(name)) {
      case 104:
        return function_cast<FARPROC>(&uxtheme_recorder<104>);
      case 132:
        return function_cast<FARPROC>(&uxtheme_recorder<132>);
      case 133:
        return function_cast<FARPROC>(&uxtheme_recorder<133>);
      case 135:
        return function_cast<FARPROC>(&uxtheme_recorder<135>);
      default:
        return real;
    }
  }
  if (module != nullptr && module == GetModuleHandleW(L"dwmapi.dll") && !IS_INTRESOURCE(name) &&
      std::strcmp(name, "DwmSetWindowAttribute") == 0) {
    g_set_attribute = function_cast<SetAttribute>(real);
    return function_cast<FARPROC>(&dwm_recorder);
  }
  return real;
}

using Send = LRESULT(WINAPI*)(HWND, UINT, WPARAM, LPARAM);
Send g_send = nullptr;
LRESULT WINAPI send_recorder(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (window == g_window && message == WM_NCACTIVATE) note(wparam ? "ncactivate 1" : "ncactivate 0");
  return g_send(window, message, wparam, lparam);
}

using import_patch::replace_import;

}  // namespace

// Returns 0 once the change has been handled; 1 when the program could not be watched.
extern "C" __declspec(dllexport) DWORD WINAPI watch_frame_theme(void* argument) {
  const auto* call = static_cast<const icon_probe::ReaderCall*>(argument);
  if (call == nullptr || !IsWindow(call->window)) return 1;
  std::memcpy(g_out, call->out, sizeof g_out);
  g_window = call->window;
  g_get_proc = reinterpret_cast<GetProc>(
      replace_import("kernel32.dll", "GetProcAddress", reinterpret_cast<void*>(&get_proc_recorder)));
  g_send = reinterpret_cast<Send>(
      replace_import("user32.dll", "SendMessageW", reinterpret_cast<void*>(&send_recorder)));
  if (g_get_proc == nullptr || g_send == nullptr) return 1;
  const DWORD dark = 0;
  RegSetKeyValueW(HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize",
                  L"AppsUseLightTheme", REG_DWORD, &dark, sizeof dark);
  SendMessageW(call->window, WM_SETTINGCHANGE, 0, reinterpret_cast<LPARAM>(L"ImmersiveColorSet"));
  note("switched");
  return 0;
}
