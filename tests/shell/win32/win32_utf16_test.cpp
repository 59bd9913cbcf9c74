// UTF-8 and UTF-16 as the Windows backend converts them: well-formed text both ways, and
// ill-formed text refused rather than repaired (window titles, thread names and addresses
// depend on the refusal).
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "win32/support/utf16.hpp"

namespace shell::win32 {
namespace {

TEST(Utf16, WellFormedTextConvertsBothWays) {
  struct Case {
    std::string_view utf8;
    std::wstring_view utf16;
  };
  const std::vector<Case> cases = {
      {"", L""},
      {"https://www.quillory.app/login", L"https://www.quillory.app/login"},
      {"caf\xC3\xA9", L"caf\u00E9"},                                 // two bytes
      {"\xE2\x82\xAC", L"\u20AC"},                                   // three bytes
      {"\xF0\x9F\x98\x80", L"\xD83D\xDE00"},                         // four bytes: a surrogate pair
      {std::string_view("a\0b", 3), std::wstring_view(L"a\0b", 3)},  // NUL is text too
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.utf8));
    EXPECT_EQ(to_utf16(c.utf8), std::optional<std::wstring>(std::wstring(c.utf16)));
    EXPECT_EQ(to_utf8(c.utf16), std::optional<std::string>(std::string(c.utf8)));
  }
}

TEST(Utf16, IllFormedUtf8IsRefused) {
  for (const std::string_view bad : {
           std::string_view("\x80"),              // a continuation byte alone
           std::string_view("ab\xC3"),            // cut off after the lead byte
           std::string_view("\xC0\xAF"),          // overlong
           std::string_view("\xED\xA0\x80"),      // a surrogate, encoded
           std::string_view("\xF4\x90\x80\x80"),  // past U+10FFFF
           std::string_view("\xFF"),
       }) {
    SCOPED_TRACE(testing::PrintToString(std::string(bad)));
    EXPECT_EQ(to_utf16(bad), std::nullopt);
  }
}

TEST(Utf16, IllFormedUtf16IsRefused) {
  for (const std::wstring_view bad : {
           std::wstring_view(L"\xD800", 1),        // a high surrogate alone
           std::wstring_view(L"a\xDC00", 2),       // a low surrogate alone
           std::wstring_view(L"\xDE00\xD83D", 2),  // a pair in the wrong order
       }) {
    EXPECT_EQ(to_utf8(bad), std::nullopt);
  }
}

}  // namespace
}  // namespace shell::win32
