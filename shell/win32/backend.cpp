// Win32Backend: the thread's message loop as the application's event loop, and the windows
// it makes (each with its WebView2 web view under its navigation policy) and forgets.
#include "win32/backend.hpp"

#include <commctrl.h>
#include <objbase.h>

#include <string>
#include <utility>
#include <vector>

#include "win32/frame_theme.hpp"
#include "win32/support/system_error_text.hpp"
#include "win32/support/system_library.hpp"

namespace {

// Before main and before any thread: from here on nothing in the process loads a DLL by bare
// name from the program's folder (say, a Downloads folder holding a planted version.dll).
[[maybe_unused]] const bool kDllSearchRestricted =
    (shell::win32::restrict_dll_search_to_system_folder(), true);

}  // namespace

namespace shell {
namespace detail {

Result<std::unique_ptr<Backend>> make_backend(AppState& state, const CommandLine&, const AppContext&) {
  // A single-threaded apartment before anything can reach the shell or the web view: the
  // runtime-missing dialog opens its link through ShellExecuteW, and the runtime's objects
  // live only in such an apartment. It lasts for the process.
  if (const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED); FAILED(com)) {
    return base::unexpected(PlatformError{PlatformError::Kind::kInit,
                                          "cannot use COM on the main thread: " + win32::hresult_text(com)});
  }
  win32::declare_dpi_awareness();
  win32::opt_into_dark_mode();
  const bool webview_runtime_present = win32::probe_webview_runtime();
  // Common controls version 6 (themed controls, task dialogs), which the manifest selects.
  INITCOMMONCONTROLSEX controls{sizeof(INITCOMMONCONTROLSEX), ICC_STANDARD_CLASSES};
  InitCommonControlsEx(&controls);
  HINSTANCE instance = GetModuleHandleW(nullptr);
  WNDCLASSEXW window_class{};
  window_class.cbSize = sizeof window_class;
  window_class.lpfnWndProc = &win32::window_procedure;
  window_class.hInstance = instance;
  window_class.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));  // IDC_ARROW
  window_class.hbrBackground = GetSysColorBrush(COLOR_WINDOW);
  window_class.lpszClassName = win32::kWindowClass;
  const ATOM atom = RegisterClassExW(&window_class);
  if (atom == 0 && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
    return base::unexpected(
        PlatformError{PlatformError::Kind::kInit,
                      "cannot register the window class: " + win32::os_error_text(GetLastError())});
  }
  // Gives the thread its message queue now, so that a quit message posted before the loop
  // runs is not lost.
  MSG message;
  PeekMessageW(&message, nullptr, WM_USER, WM_USER, PM_NOREMOVE);
  return std::unique_ptr<Backend>(
      std::make_unique<win32::Win32Backend>(state, instance, webview_runtime_present));
}

}  // namespace detail

namespace win32 {

Win32Backend::~Win32Backend() {
  clean_up();
  UnregisterClassW(kWindowClass, instance_);
}

int Win32Backend::run_loop_impl() {
  // The ready report, and with it the set-up hook, before any message is dispatched.
  ready();
  MSG message;
  while (!stopping()) {
    const BOOL got = GetMessageW(&message, nullptr, 0, 0);
    if (got == 0) break;  // a quit message: the loop ends with the code given to quit(), else 0
    if (got == -1) {
      const DWORD error = GetLastError();
      dispatch([&] { fatal("the message loop failed: " + os_error_text(error)); });
      break;
    }
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  return exit_code_;
}

void Win32Backend::quit_impl(int exit_code) {
  exit_code_ = exit_code;
  PostQuitMessage(exit_code);
}

bool Win32Backend::has_window_impl(std::string_view label) const {
  return windows_.find(label) != windows_.end();
}

void Win32Backend::forget_window(const std::string& label) noexcept {
  // The label may live in the record erased below: a copy, on purpose.
  // NOLINTNEXTLINE(performance-unnecessary-copy-initialization)
  const std::string key = label;
  records_.erase(key);
  if (windows_.erase(key) > 0) window_destroyed();
}

void Win32Backend::clean_up_impl() noexcept {
  std::vector<std::pair<std::string, HWND>> open;
  try {
    open.assign(windows_.begin(), windows_.end());
  } catch (...) {
    return;  // no memory for the list: the process ends anyway
  }
  for (const auto& [label, window] : open) {
    // Each web view's controller closes while its window still exists.
    if (const auto it = records_.find(label); it != records_.end()) it->second->web_view.reset();
    DestroyWindow(window);
    // After a fatal error the window procedure runs no handler (the loop is abandoned), so
    // what WM_NCDESTROY does is done here; either way the window is forgotten (its record
    // and icon released), and never destroyed a second time.
    forget_window(label);
  }
}

Result<void> Win32Backend::create_window_impl(const WindowSettings& settings, NavigationPolicy policy) {
  auto record = std::make_unique<WindowRecord>(WindowRecord{this,
                                                            settings.label,
                                                            settings,
                                                            std::move(policy),
                                                            nullptr,
                                                            nullptr,
                                                            windows_rules::FrameTheme::kLight,
                                                            nullptr,
                                                            nullptr,
                                                            false,
                                                            false,
                                                            nullptr,
                                                            {},
                                                            false});
  record->icon = new_icon(context().default_window_icon);
  HWND parent = settings.parent ? windows_.at(*settings.parent) : nullptr;
  std::optional<std::wstring> data_folder;
  auto environment = prepare_web_view(settings, context().config, webview_runtime_present_, &data_folder);
  if (!environment) return base::unexpected(std::move(environment).error());
  record->permissions = permission_store(data_folder);
  auto window = new_native_window(instance_, record.get(), parent);
  if (!window) return base::unexpected(std::move(window).error());
  if (auto attached = attach_web_view(*record, *window, *environment, context().config); !attached) {
    DestroyWindow(*window);  // not yet counted as open; its icon goes with the record
    return base::unexpected(std::move(attached).error());
  }
  windows_.emplace(settings.label, *window);
  records_.emplace(settings.label, std::move(record));
  window_created();
  show_native_window(*window, settings);
  return {};
}

}  // namespace win32
}  // namespace shell
