#include "text.hpp"

#include "encode_sets.hpp"

namespace url::detail {

std::string percent_decode(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    const char c = s[i];
    if (c == '%' && i + 2 < s.size() && is_ascii_hex(static_cast<unsigned char>(s[i + 1])) &&
        is_ascii_hex(static_cast<unsigned char>(s[i + 2]))) {
      out.push_back(static_cast<char>(hex_value(static_cast<unsigned char>(s[i + 1])) * 16 +
                                      hex_value(static_cast<unsigned char>(s[i + 2]))));
      i += 2;
    } else {
      out.push_back(c);
    }
  }
  return out;
}

}  // namespace url::detail
