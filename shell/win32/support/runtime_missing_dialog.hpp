// The task dialog shown when no WebView2 runtime can be found.
#pragma once

namespace shell::win32 {

// Modal, no owner; returns once the user has closed it. If it cannot be shown, it
// returns at once.
void show_runtime_missing_dialog() noexcept;

}  // namespace shell::win32
