#include "win32/support/runtime_missing_dialog.hpp"

#include <windows.h>
#include <commctrl.h>
#include <shellapi.h>

#include <string>

#include "win32/support/task_dialog.hpp"
#include "win32/support/utf16.hpp"
#include "windows_rules/runtime_missing_text.hpp"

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
    // Without common controls 6 there is nothing to show it with.
    const auto task_dialog = task_dialog_function();
    if (task_dialog == nullptr) return;

    const auto title = to_utf16(windows_rules::kRuntimeMissingTitle);
    const auto content = to_utf16(windows_rules::runtime_missing_content());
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
