// Answering a WebResourceRequested event with a response the environment makes.
#pragma once

#include <string_view>

#include "win32/webview2/com.hpp"

namespace shell::win32 {

// Answers the request with the status, reason phrase, header block ("Name: value" lines
// joined by '\n', as CreateWebResourceResponse takes them) and body; the body is copied.
// Text that is not UTF-8 is E_INVALIDARG, and the request is left unanswered.
HRESULT answer_web_resource_request(wv2::ICoreWebView2Environment& environment,
                                    wv2::ICoreWebView2WebResourceRequestedEventArgs& args, int status,
                                    std::string_view reason, std::string_view headers, std::string_view body);

}  // namespace shell::win32
