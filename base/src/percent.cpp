#include "base/percent.hpp"

#include "base/ascii.hpp"

namespace base {
namespace {

// https://url.spec.whatwg.org/#percent-decode, with the choice of what a "%" without two
// hex digits after it means: itself (`keep_stray`), or a failure (false).
bool decode_into(std::string_view s, bool keep_stray, std::string& out) {
  // 1. Let output be an empty byte sequence.
  out.reserve(s.size());
  // 2. For each byte in input:
  for (std::size_t i = 0; i < s.size(); ++i) {
    const char c = s[i];
    const int high = c == '%' && i + 2 < s.size() ? hex_value(static_cast<unsigned char>(s[i + 1])) : -1;
    const int low = high >= 0 ? hex_value(static_cast<unsigned char>(s[i + 2])) : -1;
    if (low >= 0) {
      // 2.3.1–2.3.2 "%" and two hex digits: append the byte they spell.
      out.push_back(static_cast<char>(high * 16 + low));
      // 2.3.3 Skip the next two bytes.
      i += 2;
    } else if (c != '%' || keep_stray) {
      // 2.1–2.2 Any other byte, or a "%" without two hex digits after it: append it.
      out.push_back(c);
    } else {
      return false;
    }
  }
  // 3. Return output.
  return true;
}

}  // namespace

std::string percent_decode(std::string_view s) {
  std::string out;
  decode_into(s, true, out);
  return out;
}

std::optional<std::string> percent_decode_strict(std::string_view s) {
  std::string out;
  if (!decode_into(s, false, out)) return std::nullopt;
  return out;
}

}  // namespace base
