#include "text.hpp"

#include "encode_sets.hpp"

namespace url::detail {

// https://url.spec.whatwg.org/#percent-decode
std::string percent_decode(std::string_view s) {
  // 1. Let output be an empty byte sequence.
  std::string out;
  out.reserve(s.size());
  // 2. For each byte in input:
  for (std::size_t i = 0; i < s.size(); ++i) {
    const char c = s[i];
    if (c == '%' && i + 2 < s.size() && is_ascii_hex(static_cast<unsigned char>(s[i + 1])) &&
        is_ascii_hex(static_cast<unsigned char>(s[i + 2]))) {
      // 2.3.1–2.3.2 "%" and two hex digits: append the byte they spell.
      out.push_back(static_cast<char>(hex_value(static_cast<unsigned char>(s[i + 1])) * 16 +
                                      hex_value(static_cast<unsigned char>(s[i + 2]))));
      // 2.3.3 Skip the next two bytes.
      i += 2;
    } else {
      // 2.1–2.2 Any other byte, or a "%" without two hex digits after it: append it.
      out.push_back(c);
    }
  }
  // 3. Return output.
  return out;
}

}  // namespace url::detail
