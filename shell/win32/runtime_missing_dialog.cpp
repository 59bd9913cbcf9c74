#include "win32/runtime_missing_dialog.hpp"

#include <windows.h>
#include <commctrl.h>
#include <shellapi.h>

#include <string>

#include "webview/browser_arguments.hpp"
#include "win32/system_library.hpp"
#include "win32/utf16.hpp"

namespace shell::win32 {
namespace {

// A link opens in the user's browser and the dialog stays, so the user can come back
// to it after installing.
HRESULT CALLBACK on_notification(HWND, UINT notification, WPARAM, LPARAM lparam, LONG_PTR) {
  if (notification == TDN_HYPERLINK_CLICKED && lparam != 0) {
    ShellExecuteW(nullptr, nullptr, reinterpret_cast<LPCWSTR>(lparam), nullptr, nullptr, SW_SHOWNORMAL);
  }
  return S_OK;
}

}  // namespace

void show_runtime_missing_dialog() noexcept {
  try {
    // Only common controls 6 (selected by the manifest) has task dialogs; without it
    // there is nothing to show.
    using TaskDialogIndirectFn = HRESULT(WINAPI*)(const TASKDIALOGCONFIG*, int*, int*, BOOL*);
    // The program imports comctl32, so the copy the manifest selected (from the side-by-side
    // store, not the system folder) is already loaded: use that one. Else only the system
    // folder's copy.
    HMODULE comctl = GetModuleHandleW(L"comctl32.dll");
    if (comctl == nullptr) comctl = system_library(L"comctl32.dll");
    if (comctl == nullptr) return;
    const auto task_dialog = module_function<TaskDialogIndirectFn>(comctl, "TaskDialogIndirect");
    if (task_dialog == nullptr) return;

    const auto title = to_utf16(webview::kRuntimeMissingTitle);
    const auto content = to_utf16(webview::runtime_missing_content());
    if (!title || !content) return;
    TASKDIALOGCONFIG config{};
    config.cbSize = sizeof config;
    config.hwndParent = nullptr;
    config.hInstance = nullptr;
    config.dwFlags = TDF_ENABLE_HYPERLINKS | TDF_ALLOW_DIALOG_CANCELLATION;
    config.dwCommonButtons = TDCBF_OK_BUTTON;
    config.pszWindowTitle = title->c_str();
    config.pszMainIcon = TD_ERROR_ICON;
    config.pszMainInstruction = nullptr;
    config.pszContent = content->c_str();
    config.pfCallback = on_notification;
    config.cxWidth = 0;
    task_dialog(&config, nullptr, nullptr, nullptr);
  } catch (...) {
    // Nothing to show it with: start-up fails the same way without it.
  }
}

}  // namespace shell::win32
