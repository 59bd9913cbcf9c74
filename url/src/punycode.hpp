// Punycode on caller-provided buffers, for the IDNA code that runs per label.
#pragma once

#include <string>
#include <string_view>

namespace url::idna::detail {

// https://www.rfc-editor.org/rfc/rfc3492#section-6.3
// Appends the encoding of `input` to `out`; false on a code point that is not a Unicode
// scalar value or on arithmetic overflow (out is then unspecified).
bool punycode_encode_to(std::u32string_view input, std::string& out);

// https://www.rfc-editor.org/rfc/rfc3492#section-6.2
// Replaces `out` by the decoding of `input`; false on a non-basic code point before the
// last delimiter, a bad digit, a truncated number, overflow or a result that is not a
// Unicode scalar value.
bool punycode_decode_to(std::string_view input, std::u32string& out);

}  // namespace url::idna::detail
