// The environment options object the runtime reads (ICoreWebView2EnvironmentOptions and
// Options2 to Options8), and the user's interface language for it.
#pragma once

#include <string>

#include "win32/webview2/com.hpp"
#include "windows_rules/environment_options.hpp"

namespace shell::win32 {

// The locale name of the user's default UI language ("en-US", or a neutral "de");
// empty when the system cannot name it.
std::string user_default_ui_language();

// A new options object holding the values; empty when memory is short.
ComPtr<wv2::ICoreWebView2EnvironmentOptions> make_environment_options(
    const windows_rules::EnvironmentOptionValues& values);

}  // namespace shell::win32
