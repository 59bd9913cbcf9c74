// Percent-decoding: "%" and two ASCII hex digits stand for the byte they spell. One
// implementation for the URL parser, the page bridge's command addresses and the field
// test's server.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace base {

// The URL Standard's percent-decode on bytes (https://url.spec.whatwg.org/#percent-decode;
// on UTF-8 text also https://url.spec.whatwg.org/#string-percent-decode): a "%" without two
// hex digits after it is kept as it is.
std::string percent_decode(std::string_view s);

// The same for text that must be encoded correctly: nullopt when a "%" is not followed by
// two hex digits.
std::optional<std::string> percent_decode_strict(std::string_view s);

}  // namespace base
