#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "base/ascii.hpp"
#include "base/percent.hpp"
#include "base/utf8.hpp"

namespace {

TEST(BaseAscii, HexValueOfEveryByte) {
  for (int c = 0; c < 256; ++c) {
    int want = -1;
    if (c >= '0' && c <= '9') want = c - '0';
    if (c >= 'a' && c <= 'f') want = c - 'a' + 10;
    if (c >= 'A' && c <= 'F') want = c - 'A' + 10;
    EXPECT_EQ(base::hex_value(c), want) << "byte " << c;
    EXPECT_EQ(base::is_ascii_hex(c), want >= 0) << "byte " << c;
  }
}

TEST(BaseAscii, CaseFoldingTouchesOnlyAsciiLetters) {
  // Bytes next to the letter ranges and UTF-8 bytes stay as they are.
  EXPECT_EQ(base::ascii_lower(std::string_view("@AZ[`az{\xC3\x89")), "@az[`az{\xC3\x89");
  EXPECT_TRUE(base::equals_ignoring_ascii_case("Content-Type", "content-TYPE"));
  EXPECT_FALSE(base::equals_ignoring_ascii_case("Content-Type", "Content-Typ"));
  EXPECT_FALSE(base::equals_ignoring_ascii_case("[", "{"));  // 0x5B and 0x7B differ by 0x20 too
  EXPECT_TRUE(
      base::contains_ignoring_ascii_case("C:\\Program Files\\EDGE\\application\\x", "\\Edge\\Application\\"));
  EXPECT_FALSE(base::contains_ignoring_ascii_case("Edge", "\\Edge\\"));
  EXPECT_TRUE(base::contains_ignoring_ascii_case("anything", ""));
}

struct PercentCase {
  std::string_view text;
  std::string_view decoded;
  bool well_encoded;  // every "%" has two hex digits after it
};

TEST(BasePercent, BothDecodersAgreeWhereTheTextIsWellEncoded) {
  using std::string_view_literals::operator""sv;
  const PercentCase cases[] = {
      {"", "", true},
      {"plain", "plain", true},
      {"%41%62", "Ab", true},
      {"%2e%2E", "..", true},
      {"%00x", "\0x"sv, true},
      {"%C3%a9", "\xC3\xA9", true},  // bytes, not characters: UTF-8 is the caller's check
      {"%ff", "\xFF", true},
      {"100%", "100%", false},
      {"%4", "%4", false},
      {"a%4", "a%4", false},
      {"%41%4", "A%4", false},
      {"%g1", "%g1", false},
      {"%1g", "%1g", false},
      {"%%41", "%A", false},
      {"%\xC3\xA9", "%\xC3\xA9", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(base::percent_decode(c.text), c.decoded) << c.text;
    const auto strict = base::percent_decode_strict(c.text);
    EXPECT_EQ(strict.has_value(), c.well_encoded) << c.text;
    if (strict) {
      EXPECT_EQ(*strict, c.decoded) << c.text;
    }
  }
}

struct Utf8Case {
  const char* name;
  std::string_view bytes;
  bool valid;
  std::u32string points;  // when valid
  std::string_view repaired;
};

TEST(BaseUtf8, ValidationDecodingAndRepairAgree) {
  using std::string_view_literals::operator""sv;
  const Utf8Case cases[] = {
      {"empty", ""sv, true, U"", ""sv},
      {"ascii", "abc"sv, true, U"abc", "abc"sv},
      {"two to four bytes", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"sv, true, U"\u00E9\u20AC\U0001F600",
       "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"sv},
      {"highest code point", "\xF4\x8F\xBF\xBF"sv, true, U"\U0010FFFF", "\xF4\x8F\xBF\xBF"sv},
      {"overlong slash", "\xC0\xAF"sv, false, U"", "\xEF\xBF\xBD\xEF\xBF\xBD"sv},
      {"overlong three bytes", "\xE0\x80\xAF"sv, false, U"", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"sv},
      {"surrogate", "a\xED\xA0\x80"sv, false, U"", "a\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"sv},
      {"above U+10FFFF", "\xF4\x90\x80\x80"sv, false, U"",
       "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"sv},
      {"cut short", "ab\xE2\x82"sv, false, U"", "ab\xEF\xBF\xBD"sv},
      {"lone continuation", "\x80z"sv, false, U"", "\xEF\xBF\xBDz"sv},
      {"NUL is a character", "a\0b"sv, true, std::u32string(U"a\0b", 3), "a\0b"sv},
      {"invalid after eight ASCII bytes", "12345678\xFF"sv, false, U"", "12345678\xEF\xBF\xBD"sv},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(base::is_valid_utf8(c.bytes), c.valid);
    std::u32string points;
    EXPECT_EQ(base::decode_utf8(c.bytes, points), c.valid);
    if (c.valid) {
      EXPECT_EQ(points, c.points);
    }
    EXPECT_EQ(base::replace_invalid_utf8(c.bytes), c.repaired);
  }
}

}  // namespace
