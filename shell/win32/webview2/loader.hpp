// Our loader of the WebView2 runtime, in place of Microsoft's: finds the runtime as the
// documented overrides, group policies and installed channels say, and hands environment
// creation to the runtime's client DLL.
#pragma once

#include <optional>
#include <string>

#include "win32/webview2/com.hpp"

namespace shell::win32 {

// GetAvailableCoreWebView2BrowserVersionString: the version (with the channel's name
// unless stable) as a CoTaskMemAlloc string; HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)
// when no runtime is found.
HRESULT get_available_browser_version(PCWSTR browser_executable_folder, LPWSTR* version_info) noexcept;

// CreateCoreWebView2EnvironmentWithOptions: the handler is called by the runtime once the
// environment exists or has failed; a failure to find or load the runtime is returned.
HRESULT create_environment_with_options(
    PCWSTR browser_executable_folder, PCWSTR user_data_folder, wv2::ICoreWebView2EnvironmentOptions* options,
    wv2::ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler) noexcept;

}  // namespace shell::win32
