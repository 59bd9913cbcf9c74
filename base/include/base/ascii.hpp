// ASCII character classes, hex digits and case folding: the byte-level vocabulary of URLs,
// header names and file names. Locale-independent on purpose.
#pragma once

#include <string>
#include <string_view>

namespace base {

inline constexpr bool is_ascii_alpha(int c) noexcept {
  return (c | 0x20) >= 'a' && (c | 0x20) <= 'z';
}
inline constexpr bool is_ascii_digit(int c) noexcept {
  return c >= '0' && c <= '9';
}
inline constexpr bool is_ascii_hex(int c) noexcept {
  return is_ascii_digit(c) || ((c | 0x20) >= 'a' && (c | 0x20) <= 'f');
}
// The value of one hex digit, or -1 for any other byte.
inline constexpr int hex_value(int c) noexcept {
  if (is_ascii_digit(c)) return c - '0';
  return is_ascii_hex(c) ? (c | 0x20) - 'a' + 10 : -1;
}
inline constexpr char ascii_lower(char c) noexcept {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + ('a' - 'A')) : c;
}

// `text` with A-Z folded to a-z; every other byte as it is.
std::string ascii_lower(std::string_view text);

// Equality and substring search with A-Z and a-z taken as the same.
bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) noexcept;
bool contains_ignoring_ascii_case(std::string_view haystack, std::string_view needle) noexcept;

}  // namespace base
