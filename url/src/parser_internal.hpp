// Internal pieces of the URL parser shared with the serializer.
#pragma once

#include <string_view>

#include "url/url.hpp"

namespace url::detail {

inline constexpr int kNotSpecial = -2;
inline constexpr int kNoDefaultPort = -1;  // "file": special, without a default port

// The special scheme's default port, kNoDefaultPort for "file", kNotSpecial otherwise.
// https://url.spec.whatwg.org/#default-port, https://url.spec.whatwg.org/#special-scheme
int default_port_of(std::string_view scheme) noexcept;

// The basic URL parser (https://url.spec.whatwg.org/#concept-basic-url-parser); the fast path
// is taken first when allowed.
expected<Url, Failure> parse_impl(std::string_view input, const Url* base, bool allow_fast_path);

}  // namespace url::detail
