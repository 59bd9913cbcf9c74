// A small host of the Windows web view for the Wine tests: the window-shell steps the
// program takes (probe, data folder, environment or dialog, window, controller, theme),
// with a navigation policy given on the command line instead of the service's,
// so that the web-view mechanics can be tested on their own.
//
//   webview2_host_fixture probe [FOLDER]
//   webview2_host_fixture window IDENTIFIER START_ADDRESS ALLOWED_PREFIX
//   webview2_host_fixture window-mta …     (the same from a multithreaded apartment)
//   webview2_host_fixture window-faults …  (the same, with a call from another thread and
//                                           a leaked environment reference)
// Output: "probe hr=0x… version=…", or for window one "asked <address>" line per check
// on stdout; failures on stderr with exit code 101.
#include <windows.h>
#include <objbase.h>

#include <cstdio>
#include <memory>
#include <string>
#include <thread>

#include "win32/frame_theme.hpp"
#include "win32/support/system_error_text.hpp"
#include "win32/support/utf16.hpp"
#include "win32/webview2/data_folder.hpp"
#include "win32/webview2/host.hpp"
#include "win32/webview2/loader.hpp"

namespace {

using shell::win32::apply_frame_theme;
using shell::win32::create_webview_environment;
using shell::win32::DataFolder;
using shell::win32::get_available_browser_version;
using shell::win32::hresult_text;
using shell::win32::opt_into_dark_mode;
using shell::win32::os_error_text;
using shell::win32::prepare_data_folder;
using shell::win32::probe_webview_runtime;
using shell::win32::repaint_frame;
using shell::win32::to_utf8;
using shell::win32::WebView2Host;

std::unique_ptr<WebView2Host> g_host;
std::optional<shell::windows_rules::FrameTheme> g_theme;

// No application behind this window: an event's work just runs (the policy below cannot raise).
const shell::win32::Dispatch run_event = [](const std::function<void()>& work) { work(); };

LRESULT CALLBACK window_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_SIZE:
      if (g_host) g_host->fit_to_parent();
      return 0;
    case WM_SETFOCUS:
      if (g_host) g_host->focus();
      return 0;
    case WM_MOVE:
      if (g_host) g_host->parent_moved();
      return 0;
    case WM_SETTINGCHANGE:
      if (g_host && g_theme) {
        const auto theme = apply_frame_theme(window, std::nullopt);
        if (theme != *g_theme) {
          g_theme = theme;
          repaint_frame(window);
          g_host->set_color_scheme(theme);
        }
      }
      break;
    case WM_DESTROY:
      g_host.reset();
      PostQuitMessage(0);
      return 0;
    default:
      break;
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

int fail(const std::string& text) {
  std::fprintf(stderr, "%s\n", text.c_str());
  std::fflush(stderr);
  return 101;
}

int probe(const wchar_t* folder) {
  LPWSTR version = nullptr;
  const HRESULT hr = get_available_browser_version(folder, &version);
  std::printf("probe hr=0x%08lX version=%s\n", static_cast<unsigned long>(hr),
              version ? to_utf8(version).value_or("?").c_str() : "(none)");
  CoTaskMemFree(version);
  return 0;
}

int window(const std::wstring& identifier, const std::wstring& start, const std::string& allowed_prefix,
           bool faults) {
  opt_into_dark_mode();
  const bool runtime_present = probe_webview_runtime();

  const DataFolder folder = prepare_data_folder(std::nullopt, identifier);
  if (folder.error != ERROR_SUCCESS) return fail(os_error_text(folder.error));

  auto environment = create_webview_environment(runtime_present, folder.path,
                                                shell::windows_rules::WebViewEnvironmentSettings{});
  if (!environment) return fail(environment.error().message);
  if (faults) {
    // Two mistakes the runtime double must catch: a call from another thread, and a
    // reference never released.
    HRESULT other = E_PENDING;
    std::thread([&] { other = (*environment)->CreateCoreWebView2Controller(nullptr, nullptr); }).join();
    std::printf("other_thread hr=0x%08lX\n", static_cast<unsigned long>(other));
    (*environment)->AddRef();
  }

  WNDCLASSW window_class{};
  window_class.lpfnWndProc = window_procedure;
  window_class.hInstance = GetModuleHandleW(nullptr);
  window_class.lpszClassName = L"webview2.host.fixture";
  window_class.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
  RegisterClassW(&window_class);
  HWND window = CreateWindowExW(0, window_class.lpszClassName, L"web view host", WS_OVERLAPPEDWINDOW, 40, 40,
                                800, 600, nullptr, nullptr, window_class.hInstance, nullptr);
  if (window == nullptr) return fail(os_error_text(GetLastError()));
  g_theme = apply_frame_theme(window, std::nullopt);

  auto host = WebView2Host::create(
      *environment, window, start, *g_theme, run_event, [allowed_prefix](std::string_view address) {
        std::printf("asked %.*s\n", static_cast<int>(address.size()), address.data());
        std::fflush(stdout);
        return address.substr(0, allowed_prefix.size()) == allowed_prefix;
      });
  if (!host) return fail(host.error().message);
  g_host = std::move(*host);
  ShowWindow(window, SW_SHOWNORMAL);

  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  const std::wstring mode = argc > 1 ? argv[1] : L"";
  if (mode == L"probe") return probe(argc > 2 ? argv[2] : nullptr);
  // The thread's apartment as a program makes it before the web view: single-threaded, or
  // (to show the runtime's refusal) multithreaded.
  const HRESULT com =
      CoInitializeEx(nullptr, mode == L"window-mta" ? COINIT_MULTITHREADED : COINIT_APARTMENTTHREADED);
  if (FAILED(com)) return fail("CoInitializeEx: " + hresult_text(com));
  if ((mode == L"window" || mode == L"window-mta" || mode == L"window-faults") && argc == 5) {
    return window(argv[2], argv[3], to_utf8(argv[4]).value_or(""), mode == L"window-faults");
  }
  return fail(
      "usage: webview2_host_fixture probe [FOLDER] | window|window-mta|window-faults IDENTIFIER "
      "START_ADDRESS ALLOWED_PREFIX");
}
