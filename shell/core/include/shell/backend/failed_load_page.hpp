// The page of the client's own that a window shows for a top-level load the network failed
// (where the backend can show one: Linux; the Windows runtime keeps its own error page):
// "Can't reach Quillory", what is wrong in plain words, what happens next, and a "Try again"
// link to the failed address, in the system's light or dark scheme. Static text only: nothing
// from the network and no script; the address is escaped.
#pragma once

#include <string>
#include <string_view>

#include "shell/backend/failed_load_retry.hpp"

namespace shell {

// Text for HTML, attribute values included: & < > " ' as character references.
std::string html_escaped(std::string_view text);

std::string failed_load_page(std::string_view address, LoadFailure kind, FailedLoadPage page);

}  // namespace shell
