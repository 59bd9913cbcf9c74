// Internal pieces of the host parser shared with the URL parser.
#pragma once

#include <string>
#include <string_view>

#include "url/url.hpp"

namespace url::detail {

// The host parser proper (https://url.spec.whatwg.org/#concept-host-parser). `input` must be
// valid UTF-8 (the URL parser guarantees it).
expected<Host, Failure> parse_host_impl(std::string_view input, bool is_opaque);

// The "ends in a number" checker (https://url.spec.whatwg.org/#ends-in-a-number-checker).
bool ends_in_a_number(std::string_view input) noexcept;

// Appends the host serializer's output (https://url.spec.whatwg.org/#concept-host-serializer).
void append_host(std::string& out, const Host& host);

}  // namespace url::detail
