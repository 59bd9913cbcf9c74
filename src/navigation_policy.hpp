// The navigation policy: only https, default port, exactly one of the service's hosts.
#pragma once

#include <string_view>

#include "quillory/deployment.hpp"
#include "url/url.hpp"

namespace quillory {

// Whether the web view may go to `target`: the service's two host names
// (deployment::kServiceWwwHost and kServiceApexHost, in the form the URL parser serialises a
// domain: lower-case ASCII, xn-- labels, no trailing dot; the configure step checks them).
// Pure and allocation-free: it runs while the web view holds the navigation.
bool allows_navigation(const url::Url& target) noexcept;

}  // namespace quillory
