// What the report records about the machine: the runtime the loader found, the Windows
// version and the window's DPI. Functions that may be missing are looked up at run time in
// modules the process has already loaded from the system folder.
#include "fieldtest.hpp"
#include "win32/support/system_error_text.hpp"
#include "win32/support/utf16.hpp"
#include "win32/webview2/loader.hpp"

namespace fieldtest {
namespace {

struct OsVersion {
  ULONG size, major, minor, build, platform;
  WCHAR service_pack[128];
};

template <class F>
F system_function(const wchar_t* module, const char* name) {
  HMODULE handle = GetModuleHandleW(module);
  return handle == nullptr ? nullptr
                           : reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(handle, name)));
}

OsVersion os_version() {
  OsVersion v{};
  v.size = sizeof v;
  using RtlGetVersion = LONG(WINAPI*)(OsVersion*);
  // GetVersionEx lies to programs without a compatibility manifest entry; this does not.
  if (auto get = system_function<RtlGetVersion>(L"ntdll.dll", "RtlGetVersion")) get(&v);
  return v;
}

}  // namespace

std::string runtime_version() {
  LPWSTR version = nullptr;
  const HRESULT hr = shell::win32::get_available_browser_version(nullptr, &version);
  std::string text = SUCCEEDED(hr) && version != nullptr
                         ? shell::win32::to_utf8(version).value_or("(not UTF-16)")
                         : "(none: " + shell::win32::hresult_text(hr) + ")";
  CoTaskMemFree(version);
  return text;
}

std::string runtime_module_path() {
  HMODULE module = GetModuleHandleW(L"EmbeddedBrowserWebView.dll");
  if (module == nullptr) return "(not loaded)";
  wchar_t path[MAX_PATH * 2] = {};
  const DWORD n = GetModuleFileNameW(module, path, MAX_PATH * 2);
  return shell::win32::to_utf8(std::wstring_view(path, n)).value_or("(not UTF-16)");
}

std::string windows_version() {
  const OsVersion v = os_version();
  return std::to_string(v.major) + "." + std::to_string(v.minor) + "." + std::to_string(v.build);
}

std::uint32_t windows_build() {
  return os_version().build;
}

unsigned window_dpi(HWND window) {
  using GetDpiForWindow = UINT(WINAPI*)(HWND);
  if (auto get = system_function<GetDpiForWindow>(L"user32.dll", "GetDpiForWindow")) {
    if (const UINT dpi = get(window)) return dpi;
  }
  HDC screen = GetDC(nullptr);
  const int dpi = screen != nullptr ? GetDeviceCaps(screen, LOGPIXELSX) : 96;
  if (screen != nullptr) ReleaseDC(nullptr, screen);
  return static_cast<unsigned>(dpi);
}

bool system_uses_light_theme() {
  DWORD value = 1;
  DWORD size = sizeof value;
  if (RegGetValueW(HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize",
                   L"AppsUseLightTheme", RRF_RT_REG_DWORD, nullptr, &value, &size) != ERROR_SUCCESS) {
    return true;  // no setting: the light default
  }
  return value != 0;
}

}  // namespace fieldtest
