#include "base/utf8.hpp"

namespace base {
namespace {

// One step of the Encoding Standard's UTF-8 decoder, from position `i`. Returns the length
// of the well-formed sequence there, or 0 when the bytes from `i` are ill-formed; then
// `bad` receives the length of the maximal ill-formed subpart to replace by one U+FFFD.
std::size_t utf8_sequence(std::string_view s, std::size_t i, std::size_t& bad) noexcept {
  const auto b0 = static_cast<unsigned char>(s[i]);
  if (b0 < 0x80) return 1;
  std::size_t needed = 0;
  unsigned char lower = 0x80;
  unsigned char upper = 0xBF;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    needed = 1;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    if (b0 == 0xE0) lower = 0xA0;
    if (b0 == 0xED) upper = 0x9F;
    needed = 2;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    if (b0 == 0xF0) lower = 0x90;
    if (b0 == 0xF4) upper = 0x8F;
    needed = 3;
  } else {
    bad = 1;
    return 0;
  }
  std::size_t seen = 0;
  while (seen < needed) {
    const std::size_t j = i + 1 + seen;
    if (j >= s.size()) {
      bad = 1 + seen;
      return 0;
    }
    const auto b = static_cast<unsigned char>(s[j]);
    if (b < lower || b > upper) {
      bad = 1 + seen;  // the offending byte is decoded again on its own
      return 0;
    }
    lower = 0x80;
    upper = 0xBF;
    ++seen;
  }
  return 1 + needed;
}

}  // namespace

bool is_valid_utf8(std::string_view s) noexcept {
  std::size_t i = 0;
  const std::size_t n = s.size();
  while (i < n) {
    // ASCII runs, eight bytes at a time.
    while (i + 8 <= n) {
      unsigned char any = 0;
      for (std::size_t k = 0; k < 8; ++k) any |= static_cast<unsigned char>(s[i + k]);
      if (any & 0x80) break;
      i += 8;
    }
    if (i >= n) break;
    std::size_t bad = 0;
    const std::size_t len = utf8_sequence(s, i, bad);
    if (len == 0) return false;
    i += len;
  }
  return true;
}

std::string replace_invalid_utf8(std::string_view s) {
  std::string out;
  out.reserve(s.size() + 8);
  std::size_t i = 0;
  while (i < s.size()) {
    std::size_t bad = 0;
    const std::size_t len = utf8_sequence(s, i, bad);
    if (len == 0) {
      out.append("\xEF\xBF\xBD");
      i += bad;
    } else {
      out.append(s.substr(i, len));
      i += len;
    }
  }
  return out;
}

bool decode_utf8(std::string_view in, std::u32string& out) {
  out.reserve(out.size() + in.size());
  std::size_t i = 0;
  while (i < in.size()) {
    std::size_t bad = 0;
    const std::size_t len = utf8_sequence(in, i, bad);
    if (len == 0) return false;
    const auto lead = static_cast<unsigned char>(in[i]);
    char32_t cp = len == 1 ? lead : lead & (0x7FU >> len);
    for (std::size_t k = 1; k < len; ++k) cp = (cp << 6) | (static_cast<unsigned char>(in[i + k]) & 0x3FU);
    out.push_back(cp);
    i += len;
  }
  return true;
}

}  // namespace base
