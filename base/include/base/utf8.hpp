// UTF-8 as the Encoding Standard decodes it: validation, and repair with U+FFFD.
#pragma once

#include <string>
#include <string_view>

namespace base {

// True when `s` is well-formed UTF-8 (no surrogates, no overlongs, nothing above U+10FFFF,
// nothing cut short).
bool is_valid_utf8(std::string_view s) noexcept;

// "UTF-8 decode without BOM" followed by UTF-8 encode: every maximal ill-formed
// subsequence becomes U+FFFD (EF BF BD); a leading BOM is kept as is.
std::string replace_invalid_utf8(std::string_view s);

// Appends the code points of `in` to `out`; false (with `out` partly filled) when `in` is
// not well-formed UTF-8 as is_valid_utf8 defines it.
bool decode_utf8(std::string_view in, std::u32string& out);

}  // namespace base
