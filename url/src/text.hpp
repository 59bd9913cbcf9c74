// Byte-level text helpers of the URL parser: percent-decoding, and UTF-8 (from the base library).
#pragma once

#include <string>
#include <string_view>

#include "base/utf8.hpp"

namespace url::detail {

using base::is_valid_utf8;
using base::replace_invalid_utf8;

// The URL Standard's percent-decode on bytes: "%XY" with two hex digits becomes one byte.
// https://url.spec.whatwg.org/#percent-decode; on UTF-8 text it is also
// https://url.spec.whatwg.org/#string-percent-decode.
std::string percent_decode(std::string_view s);

}  // namespace url::detail
