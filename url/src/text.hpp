// Byte-level text helpers of the URL parser: percent-decoding and UTF-8, both from the base
// library.
#pragma once

#include "base/percent.hpp"
#include "base/utf8.hpp"

namespace url::detail {

using base::is_valid_utf8;
using base::percent_decode;
using base::replace_invalid_utf8;

}  // namespace url::detail
